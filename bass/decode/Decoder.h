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
    // The next Read starts with frame `frame` (0 is the first), exactly the frame a decode from
    // the start would give there. False when that fails or lies past the end. This default
    // decodes from the start and drops what comes before; the formats that can jump override it.
    virtual bool Seek(uint64_t frame);
    // The length in frames, or -1 when unknown. *exact tells whether it is the count a full
    // decode gives or an estimate (from a header or the file's size) that may change once.
    virtual int64_t Length(bool *exact)
    {
        *exact = false;
        return -1;
    }
    // One step of work the decoder may do while nothing is asked of it (an index of the file);
    // false when there was none left. Runs on the decoding side, between reads.
    virtual bool Background() { return false; }

    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }
    // Speaker bits (WAVE channel mask) in channel order, 0 for the usual layout of the count.
    uint32_t ChannelMask() const { return channelMask_; }

protected:
    // Reads and drops frames frames; false when the sound ends first.
    bool Skip(uint64_t frames);

    int channels_ = 0;
    int sampleRate_ = 0;
    uint32_t channelMask_ = 0;
};

// Largest frame count a decoder is asked for at once.
const int kDecodeChunkFrames = 4096;
