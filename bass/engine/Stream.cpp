// Stream buffering: decoded, downmixed and resampled frames go into a ring; the mixer takes
// them from "consumed", and they stay in the ring until the device reports them heard, so a
// device reset (pause, stop, a new start) loses nothing of any stream that goes on playing.
// The decoding side writes only past "written" and within the room the unheard frames leave,
// so it never touches what the mixer reads; a rewind voids a step in flight by its serial.
#include "engine/Stream.h"
#include "engine/Ramp.h"
#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// Where the stream whose decoding ended last would have put its next output frame: lead / down
// of an output frame past its last sample (Resampler::EndLead and InputsPer; 0 after a stream
// at the device's rate). A stream created for the same device rate starts its conversion there,
// so when it follows that stream's last sample, as the next track does, its frames lie on the
// time grid of the one before instead of coming up to a frame late at every track. Where it does
// not follow, its start moves by less than one output frame, which nobody hears.
struct ConversionEnd {
    int outRate, lead, down;
};
SRWLOCK lastEndLock = SRWLOCK_INIT;
ConversionEnd lastEnd;

}  // namespace

Stream::~Stream()
{
    delete decoder_;
    delete source_;
    free(decoded_);
    free(stereo_);
    free(resampled_);
    free(ring_);
    free(syncs_);
    if (decoderWake)
        CloseHandle(decoderWake);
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
    s->downmix_.Setup(decoder->Channels(), decoder->ChannelMask());
    s->deviceRate_ = deviceRate;
    s->sourceRate_ = decoder->SampleRate();
    s->sourceChannels_ = decoder->Channels();
    s->decoderLength_ = decoder->Length(&s->decoderLengthExact_);
    s->PublishLength();
    if (!s->resampler_.Setup(decoder->SampleRate(), deviceRate)) {
        delete s;
        return nullptr;
    }
    if (!s->resampler_.Passthrough()) {
        AcquireSRWLockShared(&lastEndLock);
        ConversionEnd end = lastEnd;
        ReleaseSRWLockShared(&lastEndLock);
        // In the new converter's units, 1 / InputsPer() of an output frame: the same when the rates
        // are, else the nearest below (a converter takes only as many phases as its ratio has).
        if (end.outRate == deviceRate && end.down > 0)
            s->resampler_.SetStartLead((int)((int64_t)end.lead * s->resampler_.InputsPer() / end.down));
    }
    // Two seconds of sound at the device rate: the device holds up to kDeviceBuffers buffers of
    // 1/25 s unheard (a third of a second at any rate), and the rest is decoded ahead. The
    // decoder thread is woken for each half second the mixer frees, so it wakes twice a second
    // and still has more than a second in hand when it does: a busy system that keeps it from
    // running for a while does not starve the mixer.
    s->ringFrames_ = (uint32_t)deviceRate * 2;
    s->minRoom_ = (uint32_t)s->resampler_.MaxOutput(1);
    // A decode step never asks for more input than the free ring space can take once resampled.
    int maxOut = s->resampler_.MaxOutput(kDecodeChunkFrames);
    if (maxOut > (int)s->ringFrames_)
        maxOut = (int)s->ringFrames_;
    s->maxResampled_ = maxOut;
    s->decoded_ = (float *)malloc(sizeof(float) * decoder->Channels() * kDecodeChunkFrames);
    s->stereo_ = (float *)malloc(sizeof(float) * 2 * kDecodeChunkFrames);
    s->resampled_ = (float *)malloc(sizeof(float) * 2 * maxOut);
    s->ring_ = (float *)malloc(sizeof(float) * 2 * s->ringFrames_);
    s->decoderWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s->decoded_ || !s->stereo_ || !s->resampled_ || !s->ring_ || !s->decoderWake) {
        delete s;
        return nullptr;
    }
    s->heard_.ClearBuffers();
    return s;
}

bool Stream::Rewind()
{
    consumed_ = 0;
    startBuffer = -1;
    startHeard = false;
    fadeInDue_ = false;
    fadeInFrames_ = 0;
    fadeOpen_ = false;
    heard_.ClearBuffers();
    // Nothing heard means nothing was overwritten: the ring still starts at the first frame, and
    // reopening a codec would cost time right when a new track should begin.
    if (heard_.frames == 0 && base_ == 0 && !seeked_)
        return false;
    serial_++;
    base_ = seekTo_ = 0;
    seeked_ = false;
    written_ = heard_.frames = 0;
    decodedAll_ = false;
    return true;
}

bool Stream::NextJob(DecodeJob &job) const
{
    job.rewind = decoderSerial_ != serial_;
    job.seekTo = seekTo_;
    if (!job.rewind && decodedAll_)
        return false;
    uint32_t room = Room();
    if (room < minRoom_)
        return false;
    job.serial = serial_;
    job.at = written_;
    job.room = room;
    return true;
}

bool Stream::WantsDecoding() const
{
    return decoderAsleep && !freed && !decodedAll_ && Room() >= ringFrames_ / 4;
}

int Stream::RunJob(const DecodeJob &job, bool *ended)
{
    *ended = false;
    if (job.rewind) {
        bool ok = job.seekTo > 0 ? decoder_->Seek(job.seekTo) : !decoderUsed_ || decoder_->Rewind();
        decoderUsed_ = job.seekTo > 0;
        sourceAt_ = job.seekTo;
        decoderLength_ = decoder_->Length(&decoderLengthExact_);
        resampler_.Reset();
        decoderSerial_ = job.serial;
        if (!ok) {
            *ended = true;
            return 0;
        }
    }
    int space = (int)job.room;
    if (space > maxResampled_)
        space = maxResampled_;
    int want = kDecodeChunkFrames;
    if (!resampler_.Passthrough()) {
        int in = resampler_.InputFor(space - 2);
        while (in > 1 && resampler_.MaxOutput(in) > space)
            in--;
        if (in < want)
            want = in;
    } else if (space < want) {
        want = space;
    }
    decoderUsed_ = true;
    int got = decoder_->Read(decoded_, want);
    int out;
    if (got > 0)
        sourceAt_ += (uint64_t)got;
    if (got <= 0) {
        // What a decode to the end gave is the length, whatever a header said.
        if (decoderSerial_ == job.serial) {
            decoderLength_ = (int64_t)sourceAt_;
            decoderLengthExact_ = true;
        }
        // The converter's last frames, held back by its filter (minRoom_ leaves room for them).
        out = resampler_.Flush(resampled_);
        *ended = true;
        AcquireSRWLockExclusive(&lastEndLock);
        lastEnd.outRate = deviceRate_;
        lastEnd.lead = resampler_.EndLead();
        lastEnd.down = resampler_.InputsPer();
        ReleaseSRWLockExclusive(&lastEndLock);
    } else {
        downmix_.Process(decoded_, got, stereo_);
        out = resampler_.Process(stereo_, got, resampled_);
    }
    uint32_t at = (uint32_t)(job.at % ringFrames_);
    for (int i = 0; i < out; i++) {
        ring_[2 * at] = resampled_[2 * i];
        ring_[2 * at + 1] = resampled_[2 * i + 1];
        if (++at == ringFrames_)
            at = 0;
    }
    return out;
}

void Stream::Publish(const DecodeJob &job, int frames, bool ended)
{
    if (job.serial != serial_)
        return;  // rewound meanwhile: the decoding side starts over
    PublishLength();
    written_ += (uint64_t)frames;
    if (ended)
        decodedAll_ = true;
}

int Stream::MixInto(float *acc, int frames)
{
    uint64_t ready = written_ - consumed_;
    int n = ready < (uint64_t)frames ? (int)ready : frames;
    float gl = volume * (pan > 0 ? 1.0f - pan : 1.0f);
    float gr = volume * (pan < 0 ? 1.0f + pan : 1.0f);
    uint32_t at = (uint32_t)(consumed_ % ringFrames_);
    if (fadeInDue_ && n > 0) {
        fadeInDue_ = false;
        fadeInFrom_ = consumed_;
    }
    if (n > 0)
        fadeOpen_ = false;  // it plays on: a later fade is a new one
    for (int i = 0; i < n; i++) {
        float g = RiseGain(consumed_ + (uint64_t)i, fadeInFrom_, fadeInFrames_);
        acc[2 * i] += ring_[2 * at] * gl * g;
        acc[2 * i + 1] += ring_[2 * at + 1] * gr * g;
        if (++at == ringFrames_)
            at = 0;
    }
    consumed_ += (uint64_t)n;
    return n;
}

int Stream::MixFadeOut(float *acc, int frames)
{
    int done = FadeResumeAt(fadeOpen_, &fadeFrom_, consumed_, frames);
    fadeOpen_ = true;
    uint64_t ready = written_ - consumed_;
    int n = ready < (uint64_t)(frames - done) ? (int)ready : frames - done;
    float gl = volume * (pan > 0 ? 1.0f - pan : 1.0f);
    float gr = volume * (pan < 0 ? 1.0f + pan : 1.0f);
    uint32_t at = (uint32_t)(consumed_ % ringFrames_);
    for (int i = 0; i < n; i++) {
        float g = FadeOutGain(done + i, frames) * RiseGain(consumed_ + (uint64_t)i, fadeInFrom_, fadeInFrames_);
        acc[2 * i] += ring_[2 * at] * gl * g;
        acc[2 * i + 1] += ring_[2 * at + 1] * gr * g;
        if (++at == ringFrames_)
            at = 0;
    }
    consumed_ += (uint64_t)n;
    return n;
}

void Stream::Requeue()
{
    // A fade-in not yet heard whole starts again from what is mixed next.
    if (fadeInFrames_ > 0 && heard_.frames < fadeInFrom_ + (uint64_t)fadeInFrames_)
        fadeInDue_ = true;
    consumed_ = heard_.frames;
    startBuffer = -1;
    if (heard_.frames == 0 && !seeked_)
        startHeard = false;
    heard_.ClearBuffers();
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

bool Stream::HasSync(SyncKind kind) const
{
    for (int i = 0; i < syncCount_; i++)
        if (syncs_[i].kind == kind)
            return true;
    return false;
}

const SyncEntry *Stream::FindSync(DWORD sync) const
{
    for (int i = 0; i < syncCount_; i++)
        if (syncs_[i].handle == sync)
            return &syncs_[i];
    return nullptr;
}
