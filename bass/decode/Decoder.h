// A decoder turns one file's content into interleaved float frames at the file's own rate.
// Free of Win32, so the PCM and Vorbis paths also build natively.
#pragma once
#include <stdint.h>

class Decoder {
public:
    virtual ~Decoder() {}
    // Up to maxFrames frames of Channels() interleaved samples; 0 at the end or on a decode error.
    virtual int Read(float *out, int maxFrames) = 0;
    // Back to the first frame; false when that fails (the stream then ends).
    virtual bool Rewind() = 0;

    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }
    // Speaker bits (WAVE channel mask) in channel order, 0 for the usual layout of the count.
    uint32_t ChannelMask() const { return channelMask_; }

protected:
    int channels_ = 0;
    int sampleRate_ = 0;
    uint32_t channelMask_ = 0;
};

// Largest frame count a decoder is asked for at once.
const int kDecodeChunkFrames = 4096;
