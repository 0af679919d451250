// MP3 decoding through msacm32. Only frames that our own scanner accepted reach the codec, so
// tags and junk never do. With a LAME header the encoder's delay and padding (plus the
// decoder's fixed delay of 529 samples) are cut, so consecutive tracks join without silence.
#include "decode/Mp3Decoder.h"
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

const int kFramesPerConvert = 8;
const int kMaxFrameBytes = 2881;  // largest legal frame (layer 2/3 at 384 kbit/s, 8 kHz MPEG-2.5 layer 3 is smaller)
const int kDecoderDelay = 529;

// acmStreamOpen without a driver asks every installed codec in turn; once one has taken MPEG
// audio its driver is kept open and asked first, which makes opening the next track cheap.
HACMDRIVER cachedDriver[2];  // layer 3, layers 1 and 2

MMRESULT OpenThroughCache(int slot, HACMSTREAM *stream, WAVEFORMATEX *src, WAVEFORMATEX *dst)
{
    HACMDRIVER had = (HACMDRIVER)InterlockedCompareExchangePointer((void **)&cachedDriver[slot], nullptr, nullptr);
    if (had && acmStreamOpen(stream, had, src, dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) == 0)
        return 0;
    MMRESULT r = acmStreamOpen(stream, nullptr, src, dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    HACMDRIVERID id;
    if (r == 0 && !had && acmDriverID((HACMOBJ)*stream, &id, 0) == 0) {
        HACMDRIVER opened;
        if (acmDriverOpen(&opened, id, 0) == 0 &&
            InterlockedCompareExchangePointer((void **)&cachedDriver[slot], opened, nullptr) != nullptr)
            acmDriverClose(opened, 0);
    }
    return r;
}

class Mp3Decoder : public Decoder {
public:
    Mp3Decoder(ByteSource &src, const Mp3StreamInfo &info) : src_(src), info_(info), scanner_(src, info.first, info.audioStart)
    {
        channels_ = info.first.channels;
        sampleRate_ = info.first.sampleRate;
    }

    ~Mp3Decoder() override
    {
        Close();
        free(in_);
        free(out_);
    }

    bool Init()
    {
        inCap_ = kFramesPerConvert * kMaxFrameBytes;
        outCap_ = kFramesPerConvert * 1152 * channels_ * 2 * 2;
        in_ = (uint8_t *)malloc(inCap_);
        out_ = (uint8_t *)malloc(outCap_);
        if (!in_ || !out_ || !OpenCodec())
            return false;
        if (info_.info.encoderDelay >= 0) {
            skipStart_ = info_.info.encoderDelay + kDecoderDelay;
            if (info_.info.frames > 0) {
                uint64_t total = (uint64_t)info_.info.frames * info_.first.samplesPerFrame;
                int pad = info_.info.encoderPadding - kDecoderDelay;
                if (pad < 0)
                    pad = 0;
                if (total > (uint64_t)skipStart_ + pad)
                    limit_ = total - skipStart_ - pad;
            }
        }
        return true;
    }

    int Read(float *out, int maxFrames) override
    {
        int done = 0;
        while (done < maxFrames) {
            if (outPos_ >= outLen_ && !Refill())
                break;
            int avail = (int)((outLen_ - outPos_) / (2 * channels_));
            // Drop the start-up samples and stop at the announced end.
            if (skipped_ < skipStart_) {
                int drop = skipStart_ - skipped_ < avail ? skipStart_ - skipped_ : avail;
                skipped_ += drop;
                outPos_ += drop * 2 * channels_;
                continue;
            }
            int n = maxFrames - done < avail ? maxFrames - done : avail;
            if (limit_ && produced_ + n > limit_)
                n = (int)(limit_ - produced_);
            if (n <= 0) {
                outPos_ = outLen_;
                ended_ = true;
                break;
            }
            const int16_t *s = (const int16_t *)(out_ + outPos_);
            for (int i = 0; i < n * channels_; i++)
                out[done * channels_ + i] = s[i] * (1.0f / 32768.0f);
            outPos_ += n * 2 * channels_;
            done += n;
            produced_ += n;
        }
        return done;
    }

    bool Rewind() override
    {
        Close();
        scanner_.Restart(info_.audioStart);
        inLen_ = outLen_ = outPos_ = 0;
        skipped_ = 0;
        produced_ = 0;
        ended_ = sourceDone_ = false;
        return OpenCodec();
    }

private:
    bool OpenCodec()
    {
        const Mp3Header &h = info_.first;
        WAVEFORMATEX pcm;
        memset(&pcm, 0, sizeof pcm);
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        pcm.nChannels = (WORD)h.channels;
        pcm.nSamplesPerSec = h.sampleRate;
        pcm.wBitsPerSample = 16;
        pcm.nBlockAlign = (WORD)(2 * h.channels);
        pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
        MMRESULT r;
        if (h.layer == 3) {
            MPEGLAYER3WAVEFORMAT f;
            memset(&f, 0, sizeof f);
            f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
            f.wfx.nChannels = (WORD)h.channels;
            f.wfx.nSamplesPerSec = h.sampleRate;
            f.wfx.nAvgBytesPerSec = h.bitrate * 125;
            f.wfx.nBlockAlign = 1;
            f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
            f.wID = MPEGLAYER3_ID_MPEG;
            f.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
            f.nBlockSize = (WORD)(144 * h.bitrate * 1000 / h.sampleRate);
            f.nFramesPerBlock = 1;
            r = OpenThroughCache(0, &stream_, &f.wfx, &pcm);
        } else {
            MPEG1WAVEFORMAT f;
            memset(&f, 0, sizeof f);
            f.wfx.wFormatTag = WAVE_FORMAT_MPEG;
            f.wfx.nChannels = (WORD)h.channels;
            f.wfx.nSamplesPerSec = h.sampleRate;
            f.wfx.nAvgBytesPerSec = h.bitrate * 125;
            f.wfx.nBlockAlign = 1;
            f.wfx.cbSize = sizeof f - sizeof f.wfx;
            f.fwHeadLayer = h.layer == 1 ? ACM_MPEG_LAYER1 : ACM_MPEG_LAYER2;
            f.dwHeadBitrate = h.bitrate * 1000;
            f.fwHeadMode = h.channels == 1 ? ACM_MPEG_SINGLECHANNEL : ACM_MPEG_STEREO;
            f.wHeadEmphasis = 1;
            f.fwHeadFlags = h.version == 1 ? ACM_MPEG_ID_MPEG1 : 0;
            r = OpenThroughCache(1, &stream_, &f.wfx, &pcm);
        }
        if (r != 0) {
            stream_ = nullptr;
            return false;
        }
        started_ = false;
        return true;
    }

    void Close()
    {
        if (stream_) {
            acmStreamClose(stream_, 0);
            stream_ = nullptr;
        }
    }

    // Feeds the next frames to the codec and takes what it gives back; false when no more
    // output will come. The codec may hold decoded sound back when the output buffer is full,
    // so after the last frame it is drained with empty END calls until it gives nothing.
    bool Refill()
    {
        while (stream_) {
            for (int frames = 0; !sourceDone_ && frames < kFramesPerConvert && inLen_ + kMaxFrameBytes <= inCap_;
                 frames++) {
                uint64_t at;
                Mp3Header h;
                if (!scanner_.Next(at, h) || src_.ReadAt(at, in_ + inLen_, h.frameBytes) != (size_t)h.frameBytes) {
                    sourceDone_ = true;
                    break;
                }
                inLen_ += h.frameBytes;
            }
            ACMSTREAMHEADER hdr;
            memset(&hdr, 0, sizeof hdr);
            hdr.cbStruct = sizeof hdr;
            hdr.pbSrc = in_;
            hdr.cbSrcLength = (DWORD)inLen_;
            hdr.pbDst = out_;
            hdr.cbDstLength = (DWORD)outCap_;
            if (acmStreamPrepareHeader(stream_, &hdr, 0) != 0)
                return false;
            DWORD flags = sourceDone_ ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
            if (!started_)
                flags |= ACM_STREAMCONVERTF_START;
            MMRESULT r = acmStreamConvert(stream_, &hdr, flags);
            started_ = true;
            DWORD used = hdr.cbSrcLengthUsed, made = hdr.cbDstLengthUsed;
            acmStreamUnprepareHeader(stream_, &hdr, 0);
            if (r != 0)
                return false;
            if (used > inLen_)
                used = (DWORD)inLen_;
            memmove(in_, in_ + used, inLen_ - used);
            inLen_ -= used;
            outPos_ = 0;
            outLen_ = made - made % (2 * channels_);
            if (outLen_ > 0)
                return true;
            if (sourceDone_ && (inLen_ == 0 || used == 0))
                return false;
            if (used == 0 && inLen_ + kMaxFrameBytes > inCap_)
                return false;  // the codec takes nothing more: give up rather than spin
        }
        return false;
    }

    ByteSource &src_;
    Mp3StreamInfo info_;
    Mp3FrameScanner scanner_;
    HACMSTREAM stream_ = nullptr;
    uint8_t *in_ = nullptr;
    uint8_t *out_ = nullptr;
    size_t inCap_ = 0, inLen_ = 0;
    size_t outCap_ = 0, outLen_ = 0, outPos_ = 0;
    bool started_ = false, ended_ = false, sourceDone_ = false;
    int skipStart_ = 0, skipped_ = 0;
    uint64_t limit_ = 0, produced_ = 0;
};

}  // namespace

Decoder *CreateMp3Decoder(ByteSource &src, const Mp3StreamInfo &info)
{
    Mp3Decoder *d = new (std::nothrow) Mp3Decoder(src, info);
    if (d && !d->Init()) {
        delete d;
        d = nullptr;
    }
    return d;
}
