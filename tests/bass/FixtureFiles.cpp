// Fixture access relative to the test's own folder, where the build put them.
#include "FixtureFiles.h"
#include <math.h>
#include <stdio.h>

// The path is relative, so it resolves against the process's working directory.
std::string FixturePath(const char *name)
{
    return std::string("fixtures/") + name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers test
// for emptiness.
std::vector<uint8_t> ReadFixture(const char *name)
{
    std::vector<uint8_t> data;
    FILE *f = fopen(FixturePath(name).c_str(), "rb");
    if (!f)
        return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

double ToneFrequency(const std::vector<float> &s, int channels, int channel, int rate)
{
    // Rising crossings with hysteresis, so near-silent stretches (an encoder's delay) add none.
    size_t frames = s.size() / channels;
    long first = -1, last = -1, crossings = 0;
    bool low = false;
    for (size_t i = 0; i < frames; i++) {
        float v = s[i * channels + channel];
        // Values from -0.05 to 0.05 leave the state alone; a crossing counts only after a dip
        // below the band.
        if (v < -0.05f) {
            low = true;
        } else if (low && v > 0.05f) {
            low = false;
            if (first < 0)
                first = (long)i;
            last = (long)i;
            crossings++;
        }
    }
    if (crossings < 2)
        return 0;
    // N crossings span N - 1 periods: 101 of them over 10023 frames at 44100 Hz give 100 * 44100 /
    // 10023, about 440.
    return (double)(crossings - 1) * rate / (double)(last - first);
}

double Rms(const std::vector<float> &s, int channels, int channel)
{
    size_t frames = s.size() / channels;
    double sum = 0;
    for (size_t i = 0; i < frames; i++)
        sum += (double)s[i * channels + channel] * s[i * channels + channel];
    // No frames gives 0 instead of a division by zero.
    return frames ? sqrt(sum / frames) : 0;
}
