// The sound of a tail kept by the engine itself: the last buffers of a stream that played to its
// end, while they are still queued. The stream is no longer a playing one (its caller may have
// freed it already), yet a cut in those buffers is to fade out from the first frame not heard like
// any other, and a pause there is to go on with the frame after its fade. So the mix of every
// buffer is kept as it was queued (in float, before the device's format), and when a stream ends
// with nothing after it, its queued buffers are taken from there into a sound of their own, which
// the mixer then counts heard, fades, parks and resumes as it does a stream.
#pragma once
#include "engine/HeardCount.h"
#include "output/OutputDevice.h"
#include <stdint.h>

class TailSound {
public:
    // Room for a whole queue of framesPerBuffer frames a buffer; false when memory runs out.
    bool Setup(int framesPerBuffer);
    // No destructor: the engine lives until the process ends, and frees this at BASS_Free.
    void Free();

    // The mix of buffer index as it goes to the device (stereo float, frames frames).
    void Keep(int index, const float *mix, int frames);
    // Nothing kept of any tail.
    void Clear();
    bool Empty() const { return total_ == 0; }
    // Appends the kept mix of buffer index, queued now: the tail's frames, in the queue's order.
    void Take(int index);

    // Mixing, as a stream's (Stream.h): all of the tail counts as queued once it is taken.
    int MixInto(float *acc, int frames);
    // A fade of frames frames; one mixed again after a flush goes on where its heard part ended.
    int MixFadeOut(float *acc, int frames);
    void FadeInNext(int frames)
    {
        fadeInDue_ = true;
        fadeInFrames_ = frames;
        fadeInFrom_ = consumed_;
    }
    void MarkInBuffer(int index) { heard_.Mark(index, consumed_); }
    void Heard(int index) { heard_.Heard(index); }
    void HeardPart(int index, int frames) { heard_.HeardPart(index, frames); }
    // Frames queued but not heard go back to be mixed again (the device dropped them).
    void Requeue();
    bool HasUnheard() const { return consumed_ > heard_.frames; }
    bool AllMixed() const { return consumed_ >= total_; }
    bool FullyHeard() const { return heard_.frames >= total_; }

    bool fadeDue = false;  // cut: its fade-out is to be mixed into the next buffer
    int fadeBuffer = -1;   // the buffer its fade-out is in, until that is heard
    DWORD parkedFor = 0;   // the paused stream whose Play goes on with the rest after the fade
    bool resumed = false;  // that Play came: the rest is mixed before any stream

private:
    int framesPerBuffer_ = 0;
    float *kept_ = nullptr;    // kDeviceBuffers buffers of mix, by buffer index
    int keptFrames_[kDeviceBuffers] = {};
    float *frames_ = nullptr;  // the tail, stereo
    uint32_t total_ = 0, consumed_ = 0;
    HeardCount heard_;
    bool fadeInDue_ = false;
    bool fadeOpen_ = false;  // a fade started at fadeFrom_
    uint64_t fadeFrom_ = 0;
    uint32_t fadeInFrom_ = 0;
    int fadeInFrames_ = 0;
};
