// A tail's sound kept by the engine (TailSound.h): copies of the queued mix, the tail taken from
// them, and its mixing with the same ramps as a stream's.
#include "engine/TailSound.h"
#include "engine/Ramp.h"
#include <stdlib.h>
#include <string.h>

// Copies of the mix flow from Keep, called as each buffer is queued, through Take, which gathers a
// tail's buffers in order, to MixInto and MixFadeOut, which add the tail to the mixer's buffer.
// Three counts steer this: heard_.frames, consumed_ (queued) and total_ (taken). Requeue pulls
// consumed_ back to what was heard, so the rest can be mixed again. Setup frees first, so it can
// be called again with another buffer size.
bool TailSound::Setup(int framesPerBuffer)
{
    Free();
    framesPerBuffer_ = framesPerBuffer;
    size_t floats = (size_t)kDeviceBuffers * (size_t)framesPerBuffer * 2;
    kept_ = (float *)malloc(sizeof(float) * floats);
    frames_ = (float *)malloc(sizeof(float) * floats);
    Clear();
    if (kept_ && frames_)
        return true;
    Free();
    return false;
}

void TailSound::Free()
{
    free(kept_);
    free(frames_);
    kept_ = frames_ = nullptr;
    framesPerBuffer_ = 0;
    total_ = consumed_ = 0;
    heard_.frames = 0;
}

void TailSound::Keep(int index, const float *mix, int frames)
{
    if (!kept_ || index < 0 || index >= kDeviceBuffers)
        return;
    if (frames > framesPerBuffer_)
        frames = framesPerBuffer_;
    if (frames < 0)
        frames = 0;
    // Each index owns a fixed slot, however few frames it holds: with 441 frames a buffer, index 2
    // starts at float 1764.
    memcpy(kept_ + (size_t)index * framesPerBuffer_ * 2, mix, sizeof(float) * 2 * (size_t)frames);
    keptFrames_[index] = frames;
}

void TailSound::Clear()
{
    total_ = consumed_ = 0;
    heard_.Reset();
    fadeInDue_ = false;
    fadeInFrames_ = 0;
    fadeOpen_ = false;
    fadeDue = false;
    fadeBuffer = -1;
    parkedFor = 0;
    resumed = false;
}

void TailSound::Take(int index)
{
    if (!frames_ || index < 0 || index >= kDeviceBuffers)
        return;
    int n = keptFrames_[index];
    // A buffer that would not fit is left out whole, so total_ never passes the room in frames_.
    if (total_ + (uint32_t)n > (uint32_t)(kDeviceBuffers * framesPerBuffer_))
        return;
    memcpy(frames_ + (size_t)total_ * 2, kept_ + (size_t)index * framesPerBuffer_ * 2, sizeof(float) * 2 * (size_t)n);
    total_ += (uint32_t)n;
    // These frames are already with the device, so they count as consumed; only Requeue makes them
    // mixable again.
    consumed_ = total_;
    heard_.Mark(index, total_);
}

int TailSound::MixInto(float *acc, int frames)
{
    uint32_t ready = total_ - consumed_;
    int n = ready < (uint32_t)frames ? (int)ready : frames;
    // The ramp starts at the first frame really mixed; a call that mixes nothing leaves it due.
    if (fadeInDue_ && n > 0) {
        fadeInDue_ = false;
        fadeInFrom_ = consumed_;
    }
    const float *from = frames_ + (size_t)consumed_ * 2;
    for (int i = 0; i < n; i++) {
        float g = RiseGain(consumed_ + (uint32_t)i, fadeInFrom_, fadeInFrames_);
        acc[2 * i] += from[2 * i] * g;
        acc[2 * i + 1] += from[2 * i + 1] * g;
    }
    consumed_ += (uint32_t)n;
    return n;
}

int TailSound::MixFadeOut(float *acc, int frames)
{
    // FadeResumeAt must see the old fadeOpen_, so the flag is set after it. With frames 480 and
    // done 120, at most 360 frames are mixed, their gains running on from step 120.
    int done = FadeResumeAt(fadeOpen_, &fadeFrom_, consumed_, frames);
    fadeOpen_ = true;
    uint32_t ready = total_ - consumed_;
    int n = ready < (uint32_t)(frames - done) ? (int)ready : frames - done;
    const float *from = frames_ + (size_t)consumed_ * 2;
    for (int i = 0; i < n; i++) {
        float g = FadeOutGain(done + i, frames) * RiseGain(consumed_ + (uint32_t)i, fadeInFrom_, fadeInFrames_);
        acc[2 * i] += from[2 * i] * g;
        acc[2 * i + 1] += from[2 * i + 1] * g;
    }
    consumed_ += (uint32_t)n;
    return n;
}

void TailSound::Requeue()
{
    // A fade-in cut short is begun again. If it ran over frames 1000 to 1400 and 1200 were heard,
    // the next MixInto ramps up from 1200.
    if (fadeInFrames_ > 0 && heard_.frames < fadeInFrom_ + (uint32_t)fadeInFrames_)
        fadeInDue_ = true;
    consumed_ = (uint32_t)heard_.frames;
    heard_.ClearBuffers();
}
