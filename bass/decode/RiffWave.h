// RIFF WAVE container: finds the format and the sample data of a .wav file.
// Free of Win32; every size read from the file is checked against the file before use.
#pragma once
#include "io/ByteSource.h"

enum WaveSampleKind { WAVE_KIND_PCM = 1, WAVE_KIND_FLOAT = 3, WAVE_KIND_MPEG = 0x50, WAVE_KIND_MPEGLAYER3 = 0x55 };

struct WaveInfo {
    uint16_t formatTag;      // 1 PCM, 3 IEEE float, 0x50/0x55 MPEG audio (extensible resolved to its subformat)
    uint16_t channels;
    uint32_t sampleRate;
    uint16_t blockAlign;     // bytes per frame
    uint16_t bitsPerSample;  // container bits
    uint16_t validBits;      // significant bits (extensible), else bitsPerSample
    uint32_t channelMask;    // speaker bits, 0 when the file gives none
    uint64_t dataOffset;     // first byte of the sample data
    uint64_t dataLength;     // bytes, a whole number of frames for PCM and float
};

// True when src holds a RIFF WAVE file with a usable fmt chunk and a data chunk.
bool ParseRiffWave(ByteSource &src, WaveInfo &info);

// True for formats that WaveDecoder converts itself (PCM 8/16/24/32, float 32/64).
bool WaveIsPlainPcm(const WaveInfo &info);
