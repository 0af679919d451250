// How far a sound queued in the device's buffers has been heard, for the streams and for the
// engine's tail sound alike. Each buffer that holds some of the sound keeps the frame the sound
// had reached at the buffer's end: once the buffer has played, the count moves there; when the
// device drops a buffer it had played part of, the count moves by that part.
#pragma once
#include "output/OutputDevice.h"
#include <stdint.h>

struct HeardCount {
    uint64_t frames = 0;
    int64_t bufferEnd[kDeviceBuffers];

    HeardCount() { ClearBuffers(); }
    // Nothing heard and nothing queued.
    void Reset()
    {
        frames = 0;
        ClearBuffers();
    }
    void ClearBuffers()
    {
        for (int i = 0; i < kDeviceBuffers; i++)
            bufferEnd[i] = -1;
    }
    // Buffer index holds the sound up to frame upto.
    void Mark(int index, uint64_t upto) { bufferEnd[index] = (int64_t)upto; }
    bool In(int index) const { return bufferEnd[index] >= 0; }
    void Heard(int index)
    {
        if (bufferEnd[index] >= 0) {
            frames = (uint64_t)bufferEnd[index];
            bufferEnd[index] = -1;
        }
    }
    // The sound's frames in a buffer start at the buffer's start, right after what was heard.
    void HeardPart(int index, int played)
    {
        if (bufferEnd[index] < 0 || played <= 0)
            return;
        uint64_t upto = frames + (uint64_t)played;
        frames = upto < (uint64_t)bufferEnd[index] ? upto : (uint64_t)bufferEnd[index];
    }
};
