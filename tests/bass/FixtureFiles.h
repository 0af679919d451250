// Test helpers: reading the generated fixture files and measuring decoded sound.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFixture(const char *name);
std::string FixturePath(const char *name);

// Dominant frequency of one channel, from its rising zero crossings.
double ToneFrequency(const std::vector<float> &interleaved, int channels, int channel, int rate);
double Rms(const std::vector<float> &interleaved, int channels, int channel);
