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
// Frames fed before the one that holds a seek's target: the bit reservoir reaches back at most
// 511 bytes, over five frames at the lowest bit rates, and the synthesis filter needs one more.
const int kSeekLeadFrames = 8;
// The codec Wine installs (mpg123's) dithers its output with a table of 65536 noise values,
// one per output frame, from the table's start whenever it is opened: the samples of a decode
// started elsewhere differ from a decode from the start by a step or two of 16 bits. Starting at
// a frame whose first sample falls on the table's start in the decode from the start (a multiple
// of 512 frames of 1152) gives the same samples to the bit. Another codec pays a few hundred
// frames of decoding for it, a few milliseconds.
const uint64_t kDitherCycle = 65536;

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
        free(index_);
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
            drop_ = (uint64_t)skipStart_;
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
            // Drop the start-up samples (or, after a seek, those before the target) and stop at
            // the announced end.
            if (drop_ > 0) {
                int n = drop_ < (uint64_t)avail ? (int)drop_ : avail;
                drop_ -= (uint64_t)n;
                outPos_ += n * 2 * channels_;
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

    bool Rewind() override { return Restart(0, skipStart_, 0); }

    // Through the index of frame offsets: the codec starts a few frames before the one that
    // holds the target, for the bytes of the bit reservoir those frames lend and for the
    // synthesis filter to settle, and what it gives before the target is dropped. The codec's
    // output counts from the stream's first frame with the encoder's and its own delay, so the
    // target lies skipStart_ samples further into it.
    bool Seek(uint64_t frame) override
    {
        if (limit_ && frame > limit_)
            return false;
        const int spf = info_.first.samplesPerFrame;
        uint64_t sample = frame + (uint64_t)skipStart_;
        uint64_t holder = sample / (uint64_t)spf;
        uint64_t from = holder > (uint64_t)kSeekLeadFrames ? holder - kSeekLeadFrames : 0;
        uint64_t cycle = kDitherCycle;  // over the largest power of 2 dividing a frame, in frames
        for (int f = spf; cycle > 1 && f % 2 == 0; f /= 2)
            cycle /= 2;
        from -= from % cycle;
        while (indexed_ <= holder && !indexDone_)
            if (!IndexMore(4096))
                return false;
        if (holder > indexed_ || (holder == indexed_ && sample % (uint64_t)spf != 0) || indexed_ == 0)
            return false;  // past the last frame
        return Restart(index_[from], sample - from * (uint64_t)spf, frame);
    }

    int64_t Length(bool *exact) override
    {
        const int spf = info_.first.samplesPerFrame;
        *exact = true;
        if (limit_)
            return (int64_t)limit_;
        // What the codec gives for every frame, less the start-up samples; without a header
        // announcing the frames, counted once the index has reached the end, and estimated
        // from the file's size until then: by the frames indexed so far and the bytes they
        // take, or at first by the first frame's size.
        uint64_t frames = info_.info.frames;
        if (indexDone_)
            frames = indexed_;
        if (frames == 0) {
            *exact = false;
            uint64_t bytes = src_.Size() > info_.audioStart ? src_.Size() - info_.audioStart : 0;
            uint64_t seen = indexed_ > 1 ? index_[indexed_ - 1] - info_.audioStart : 0;
            if (seen > 0 && seen < (1ull << 40))
                frames = bytes * (indexed_ - 1) / seen;
            else
                frames = bytes / (uint64_t)info_.first.frameBytes;
        }
        uint64_t samples = frames * (uint64_t)spf;
        return samples > (uint64_t)skipStart_ ? (int64_t)(samples - (uint64_t)skipStart_) : 0;
    }

    // The index is built ahead while the stream plays, so the first seek into a file without a
    // table of frames finds it ready, and the length it gives is exact.
    bool Background() override
    {
        if (indexDone_ || indexFailed_)
            return false;
        if (!IndexMore(2048))
            indexFailed_ = true;
        return true;
    }

private:
    bool Restart(uint64_t offset, uint64_t drop, uint64_t produced)
    {
        Close();
        scanner_.Restart(offset ? offset : info_.audioStart);
        // The number of the frame at offset, so the index goes on from the right place.
        size_t lo = 0, hi = offset ? indexed_ : 0;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (index_[mid] < offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        nextFrame_ = lo;
        inLen_ = outLen_ = outPos_ = 0;
        drop_ = drop;
        produced_ = produced;
        ended_ = sourceDone_ = false;
        return OpenCodec();
    }

    // Notes a frame at offset as the stream's number n, when it is the next one the index lacks.
    bool NoteFrame(uint64_t n, uint64_t offset)
    {
        if (n != indexed_ || indexDone_)
            return true;
        if (indexed_ == indexCap_) {
            size_t cap = indexCap_ ? indexCap_ * 2 : 1024;
            uint64_t *grown = (uint64_t *)realloc(index_, sizeof(uint64_t) * cap);
            if (!grown)
                return false;
            index_ = grown;
            indexCap_ = cap;
        }
        index_[indexed_++] = offset;
        return true;
    }

    // Walks up to count more frames past the last one indexed; false when memory runs out.
    bool IndexMore(int count)
    {
        Mp3FrameScanner walk(src_, info_.first, indexed_ ? index_[indexed_ - 1] : info_.audioStart);
        uint64_t at;
        Mp3Header h;
        if (indexed_ && !walk.Next(at, h)) {  // the last one indexed, again
            indexDone_ = true;
            return true;
        }
        for (int i = 0; i < count; i++) {
            if (!walk.Next(at, h)) {
                indexDone_ = true;
                return true;
            }
            if (!NoteFrame(indexed_, at))
                return false;
        }
        return true;
    }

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
                    if (nextFrame_ == indexed_)
                        indexDone_ = true;
                    sourceDone_ = true;
                    break;
                }
                NoteFrame(nextFrame_++, at);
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
    int skipStart_ = 0;
    uint64_t drop_ = 0;  // codec output still to drop before the next frame returned
    uint64_t limit_ = 0, produced_ = 0;
    // Offsets of the stream's frames from the first, as far as they are known.
    uint64_t *index_ = nullptr;
    size_t indexed_ = 0, indexCap_ = 0;
    bool indexDone_ = false;  // the index holds every frame
    bool indexFailed_ = false;
    uint64_t nextFrame_ = 0;  // the number of the next frame fed to the codec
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
