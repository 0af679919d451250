// WAV sample data to float, read in chunks from the data chunk.
#include "decode/WaveDecoder.h"
#include "dsp/PcmConvert.h"
#include <new>
#include <stdlib.h>

namespace {

// Holds src by reference, so the source must outlive the decoder. Init must succeed before the
// first Read, which needs raw_.
class WaveDecoder : public Decoder {
public:
    WaveDecoder(ByteSource &src, const WaveInfo &info) : src_(src), info_(info)
    {
        channels_ = info.channels;
        sampleRate_ = (int)info.sampleRate;
        channelMask_ = info.channelMask;
    }
    ~WaveDecoder() override { free(raw_); }

    bool Init()
    {
        raw_ = (uint8_t *)malloc((size_t)kDecodeChunkFrames * info_.blockAlign);
        return raw_ != nullptr;
    }

    int Read(float *out, int maxFrames) override
    {
        uint64_t left = (info_.dataLength - pos_) / info_.blockAlign;
        // raw_ holds kDecodeChunkFrames frames, so a larger request would overrun it; callers get
        // the rest by calling again.
        if (maxFrames > kDecodeChunkFrames)
            maxFrames = kDecodeChunkFrames;
        int frames = left < (uint64_t)maxFrames ? (int)left : maxFrames;
        if (frames <= 0)
            return 0;
        size_t got = src_.ReadAt(info_.dataOffset + pos_, raw_, (size_t)frames * info_.blockAlign);
        // A short read counts whole frames only: with 4-byte frames, 10 bytes give 2 frames and
        // pos_ moves by 8, so the next Read fetches the split frame again from its first byte.
        frames = (int)(got / info_.blockAlign);
        pos_ += (uint64_t)frames * info_.blockAlign;
        PcmToFloat(raw_, out, (size_t)frames * channels_, info_.formatTag, info_.bitsPerSample);
        return frames;
    }

    bool Rewind() override
    {
        pos_ = 0;
        return true;
    }

    bool Seek(uint64_t frame) override
    {
        uint64_t frames = info_.dataLength / info_.blockAlign;
        // A seek to exactly the end is accepted, and the next Read then returns 0.
        if (frame > frames)
            return false;
        pos_ = frame * info_.blockAlign;
        return true;
    }

    int64_t Length(bool *exact) override
    {
        *exact = true;
        return (int64_t)(info_.dataLength / info_.blockAlign);
    }

private:
    ByteSource &src_;
    WaveInfo info_;
    uint8_t *raw_ = nullptr;
    // Byte offset from dataOffset, kept on a frame boundary by Read, Seek and Rewind; above
    // dataLength, the unsigned subtraction in Read would wrap.
    uint64_t pos_ = 0;
};

}  // namespace

Decoder *CreateWaveDecoder(ByteSource &src, const WaveInfo &info)
{
    if (!WaveIsPlainPcm(info))
        return nullptr;
    WaveDecoder *d = new (std::nothrow) WaveDecoder(src, info);
    if (d && !d->Init()) {
        delete d;
        d = nullptr;
    }
    return d;
}
