// The raised-cosine ramps of a cut and of the sound after it, shared by streams and the tail the
// engine keeps, so both sound the same and a fade mixed again goes on the same way.
#pragma once
#include <math.h>
#include <stdint.h>

// The level of frame at (from 0) of a fade-out over frames frames: no corner where it starts or
// where it reaches silence.
inline float FadeOutGain(int at, int frames)
{
    return 0.5f + 0.5f * cosf(3.14159265f * (float)(at + 1) / (float)frames);
}

// The same turned round: frame at of a rise from silence.
inline float FadeInGain(uint64_t at, int frames)
{
    return 0.5f - 0.5f * cosf(3.14159265f * (float)(at + 1) / (float)frames);
}

// The level of frame p under a rise over frames frames that began at frame from; full level
// outside it. A fade-out that starts while a rise is still under way (a cut within 5 ms of a seek
// or of a resume) falls from the level the rise had reached, not from full level.
inline float RiseGain(uint64_t p, uint64_t from, int frames)
{
    return frames > 0 && p >= from && p - from < (uint64_t)frames ? FadeInGain(p - from, frames) : 1.0f;
}

// A fade about to be mixed from frame consumed: how far into it that is when a fade that began at
// *from is mixed again after a flush dropped its unheard part (its heard part is not to be
// followed by a jump back up to full level); else the fade starts there (*from is set to it).
inline int FadeResumeAt(bool open, uint64_t *from, uint64_t consumed, int frames)
{
    if (open && consumed > *from && consumed - *from < (uint64_t)frames)
        return (int)(consumed - *from);
    *from = consumed;
    return 0;
}
