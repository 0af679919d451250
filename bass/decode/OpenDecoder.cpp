// Content sniffing. The container signatures are checked first because an MPEG frame sync can
// turn up by chance inside any file; MPEG audio inside a RIFF WAVE goes to the MP3 decoder.
#include "decode/OpenDecoder.h"
#include "decode/MediaFoundationDecoder.h"
#include "decode/Mp3Decoder.h"
#include "decode/OggPage.h"
#include "decode/RiffWave.h"
#include "decode/VorbisDecoder.h"
#include "decode/WaveDecoder.h"
#include <new>
#include <string.h>

namespace {

// A decoder over a sub-range keeps the range source alive with it.
class RangeOwner : public Decoder {
public:
    RangeOwner(RangeSource *range, Decoder *inner) : range_(range), inner_(inner)
    {
        channels_ = inner->Channels();
        sampleRate_ = inner->SampleRate();
        channelMask_ = inner->ChannelMask();
    }
    ~RangeOwner() override
    {
        delete inner_;
        delete range_;
    }
    int Read(float *out, int maxFrames) override { return inner_->Read(out, maxFrames); }
    bool Rewind() override { return inner_->Rewind(); }
    bool Seek(uint64_t frame) override { return inner_->Seek(frame); }
    int64_t Length(bool *exact) override { return inner_->Length(exact); }
    bool Background() override { return inner_->Background(); }

private:
    RangeSource *range_;
    Decoder *inner_;
};

Decoder *OpenMp3(ByteSource &src)
{
    Mp3StreamInfo info;
    return ProbeMp3(src, info) ? CreateMp3Decoder(src, info) : nullptr;
}

}  // namespace

Decoder *OpenDecoder(ByteSource &src, const WCHAR *wholeFilePath)
{
    uint8_t head[12];
    if (!src.ReadExact(0, head, sizeof head))
        return nullptr;
    if (memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0) {
        WaveInfo info;
        if (!ParseRiffWave(src, info))
            return nullptr;
        if (info.formatTag != WAVE_KIND_MPEGLAYER3 && info.formatTag != WAVE_KIND_MPEG)
            return CreateWaveDecoder(src, info);
        RangeSource *range = new (std::nothrow) RangeSource(src, info.dataOffset, info.dataLength);
        Decoder *inner = range ? OpenMp3(*range) : nullptr;
        Decoder *d = inner ? new (std::nothrow) RangeOwner(range, inner) : nullptr;
        if (!d) {
            delete inner;
            delete range;
        }
        return d;
    }
    if (memcmp(head, "OggS", 4) == 0) {
        if (IsOggVorbis(src)) {
            // stb_vorbis decodes libvorbis' 5.1 layout wrongly (the other channel counts are
            // fine): let the system's decoder have those first where it has one.
            uint8_t channels = 0;
            if (src.ReadExact(28 + 11, &channels, 1) && channels == 6)
                if (Decoder *d = CreateMediaFoundationDecoder(src, wholeFilePath))
                    return d;
            return CreateVorbisDecoder(src);
        }
        uint8_t id[7];
        if (src.ReadExact(28, id, sizeof id) && memcmp(id, "\x01vorbis", 7) == 0)
            return nullptr;  // a Vorbis stream whose first page is damaged
        return CreateMediaFoundationDecoder(src, wholeFilePath);
    }
    if (Decoder *d = OpenMp3(src))
        return d;
    return CreateMediaFoundationDecoder(src, wholeFilePath);
}
