// Stream buffering: decoded, downmixed and resampled frames go into a ring; the mixer takes
// them from "consumed", and they stay in the ring until the device reports them heard, so a
// device reset (pause, stop, a new start) loses nothing of any stream that goes on playing.
#include "Stream.h"
#include <new>
#include <stdlib.h>
#include <string.h>

static const uint32_t kRingFrames = 32768;

Stream::~Stream()
{
    delete decoder_;
    delete source_;
    free(decoded_);
    free(stereo_);
    free(resampled_);
    free(ring_);
    free(syncs_);
}

Stream *Stream::Create(ByteSource *source, Decoder *decoder, int deviceRate, DWORD flags)
{
    Stream *s = new (std::nothrow) Stream();
    if (!s) {
        delete decoder;
        delete source;
        return nullptr;
    }
    s->source_ = source;
    s->decoder_ = decoder;
    s->flags = flags;
    s->resampler_.Reset(decoder->SampleRate(), deviceRate);
    s->downmix_.Setup(decoder->Channels(), decoder->ChannelMask());
    s->deviceRate_ = deviceRate;
    s->ringFrames_ = kRingFrames;
    // Decode never asks for more input than the free ring space can take once resampled.
    int maxOut = s->resampler_.MaxOutput(kDecodeChunkFrames);
    if (maxOut > (int)kRingFrames)
        maxOut = kRingFrames;
    s->decoded_ = (float *)malloc(sizeof(float) * decoder->Channels() * kDecodeChunkFrames);
    s->stereo_ = (float *)malloc(sizeof(float) * 2 * kDecodeChunkFrames);
    s->resampled_ = (float *)malloc(sizeof(float) * 2 * maxOut);
    s->ring_ = (float *)malloc(sizeof(float) * 2 * kRingFrames);
    if (!s->decoded_ || !s->stereo_ || !s->resampled_ || !s->ring_) {
        delete s;
        return nullptr;
    }
    s->ClearBuffers();
    return s;
}

void Stream::ClearBuffers()
{
    for (int i = 0; i < kDeviceBuffers; i++)
        bufferEnd_[i] = -1;
}

void Stream::Rewind()
{
    // A stream that never decoded is at its start already; reopening a codec costs time
    // right when a new track should begin.
    if (decoderUsed_)
        decoderEnded_ = !decoder_->Rewind();
    decoderUsed_ = false;
    resampler_.Reset(decoder_->SampleRate(), deviceRate_);
    written_ = consumed_ = heard_ = 0;
    ClearBuffers();
}

// One chunk from the decoder into the ring; false when nothing came (end or no room).
int Stream::Decode()
{
    uint32_t space = ringFrames_ - (uint32_t)(written_ - heard_);
    int maxOut = resampler_.MaxOutput(1);
    if ((int)space < maxOut)
        return 0;
    int want = kDecodeChunkFrames;
    if (!resampler_.Passthrough()) {
        int in = resampler_.InputFor((int)space - 2);
        while (in > 1 && resampler_.MaxOutput(in) > (int)space)
            in--;
        if (in < want)
            want = in;
    } else if ((int)space < want) {
        want = (int)space;
    }
    decoderUsed_ = true;
    int got = decoder_->Read(decoded_, want);
    if (got <= 0) {
        decoderEnded_ = true;
        return 0;
    }
    downmix_.Process(decoded_, got, stereo_);
    int out = resampler_.Process(stereo_, got, resampled_);
    for (int i = 0; i < out; i++) {
        uint32_t at = (uint32_t)((written_ + i) & (ringFrames_ - 1));
        ring_[2 * at] = resampled_[2 * i];
        ring_[2 * at + 1] = resampled_[2 * i + 1];
    }
    written_ += out;
    return got;
}

int Stream::Prepare(int frames)
{
    // One frame beyond what is asked, so that a stream ending right on a buffer's edge is known
    // to end in that buffer.
    while (written_ - consumed_ <= (uint64_t)frames && !decoderEnded_)
        if (Decode() == 0 && !decoderEnded_)
            break;
    uint64_t ready = written_ - consumed_;
    return ready < (uint64_t)frames ? (int)ready : frames;
}

int Stream::MixInto(float *acc, int frames)
{
    int n = Prepare(frames);
    float gl = volume * (pan > 0 ? 1.0f - pan : 1.0f);
    float gr = volume * (pan < 0 ? 1.0f + pan : 1.0f);
    for (int i = 0; i < n; i++) {
        uint32_t at = (uint32_t)((consumed_ + i) & (ringFrames_ - 1));
        acc[2 * i] += ring_[2 * at] * gl;
        acc[2 * i + 1] += ring_[2 * at + 1] * gr;
    }
    consumed_ += n;
    return n;
}

void Stream::Requeue()
{
    consumed_ = heard_;
    ClearBuffers();
}

void Stream::Heard(int bufferIndex)
{
    if (bufferEnd_[bufferIndex] >= 0) {
        heard_ = (uint64_t)bufferEnd_[bufferIndex];
        bufferEnd_[bufferIndex] = -1;
    }
}

// A stream's frames in a buffer start at the buffer's start, right after what it had heard.
void Stream::HeardPart(int bufferIndex, int frames)
{
    if (bufferEnd_[bufferIndex] < 0 || frames <= 0)
        return;
    uint64_t upto = heard_ + (uint64_t)frames;
    heard_ = upto < (uint64_t)bufferEnd_[bufferIndex] ? upto : (uint64_t)bufferEnd_[bufferIndex];
}

bool Stream::AddSync(const SyncEntry &e)
{
    if (syncCount_ == syncCap_) {
        int cap = syncCap_ ? syncCap_ * 2 : 4;
        SyncEntry *grown = (SyncEntry *)realloc(syncs_, sizeof(SyncEntry) * cap);
        if (!grown)
            return false;
        syncs_ = grown;
        syncCap_ = cap;
    }
    syncs_[syncCount_++] = e;
    return true;
}

bool Stream::RemoveSync(DWORD sync)
{
    for (int i = 0; i < syncCount_; i++)
        if (syncs_[i].handle == sync) {
            memmove(&syncs_[i], &syncs_[i + 1], sizeof(SyncEntry) * (syncCount_ - i - 1));
            syncCount_--;
            return true;
        }
    return false;
}

const SyncEntry *Stream::FindSync(DWORD sync) const
{
    for (int i = 0; i < syncCount_; i++)
        if (syncs_[i].handle == sync)
            return &syncs_[i];
    return nullptr;
}
