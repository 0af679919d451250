// Where the mixed sound goes: a ring of fixed buffers in the device's sample format (32-bit float
// in the system mixer's own channel count, or 16-bit stereo), completed in order.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <mmsystem.h>
#include <string.h>

const int kDeviceBuffers = 8;

// The samples a device takes: float at the system mixer's channel count, or 16-bit stereo
// where it takes nothing else.
struct SampleFormat {
    bool isFloat = false;
    int channels = 2;
    uint32_t channelMask = 0;  // speaker bits of a float format's channels, 0 for the usual ones
    int FrameBytes() const { return isFloat ? channels * 4 : 4; }
};

// The 16-bit format: stereo PCM at the given rate.
inline WAVEFORMATEX StereoPcm16(int rate)
{
    WAVEFORMATEX f;
    memset(&f, 0, sizeof f);
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = rate * 4;
    return f;
}

class OutputDevice {
public:
    virtual ~OutputDevice() {}
    // The rate the system mixes this device's output at, asked before Open (0: none of its own).
    // Feeding it that rate leaves the library's own converter the only one the sound meets.
    virtual int MixRate() { return 0; }
    // The samples to feed it, known once MixRate was asked: 16-bit stereo unless it says so.
    virtual SampleFormat Format() { return SampleFormat(); }
    // buffers[i] holds framesPerBuffer frames of Format() and stays valid while the device is open.
    virtual bool Open(int rate, int framesPerBuffer, uint8_t *const *buffers) = 0;
    // Queues the first frames frames of buffer index (at most framesPerBuffer).
    virtual void Write(int index, int frames) = 0;
    // True once buffer index, written before, has been played.
    virtual bool IsDone(int index) = 0;
    // Drops every written buffer at once; they all count as done afterwards.
    virtual void Reset() = 0;
    // Signalled when a buffer completes; null when the device is timed by WaitMs instead.
    virtual HANDLE Event() = 0;
    // How long the mixer may sleep before buffer index, written before, completes (INFINITE when
    // nothing is out). With precise the mixer is to see the completion as soon as it happens (a
    // stream ends in that buffer); without, it may see it up to a device period later.
    virtual DWORD WaitMs(int index, bool precise) = 0;
    // Frames of buffer index, written and not yet done, that have been heard already: what a
    // Reset cuts off mid-buffer (0 where the device cannot tell).
    virtual int PlayedFrames(int index)
    {
        (void)index;
        return 0;
    }
    // Frames of buffer index, written and not yet done, that the device has handed on already and
    // will play whatever comes (*whole: all of them); Cut drops the rest.
    virtual int KeptFrames(int index, bool *whole)
    {
        (void)index;
        *whole = false;
        return 0;
    }
    // Drops what is queued but not yet handed on, and keeps playing what was: the buffers all count
    // as done, and the next Write follows right after what plays on, with no reset in between.
    // Only where CanCut says so; elsewhere the engine resets the device.
    virtual bool CanCut() { return false; }
    virtual void Cut() {}
    // Silences the output at once and keeps what is queued: Resume goes on from the very next
    // sample, so a pause neither repeats nor skips anything. While held nothing completes, and a
    // Reset lets go of what is held. False where the device cannot; the engine then drops the
    // queue and starts again from what the device says was heard.
    virtual bool Hold() { return false; }
    virtual void Resume() {}
    // Nothing is queued and nothing will be for a while: the device may let go of what it holds
    // in the system; the next Write takes it up again.
    virtual void Idle() {}
    // The user picked another default output: the engine drops what is queued (Reset), and the
    // device takes up the new one there.
    virtual bool Moved() { return false; }
    // The endpoint was opened again after it was lost and nothing started afresh since: a sound
    // server that came back may still hold what was written to it before it had an output, so
    // the next stream starts afresh (Reset) rather than behind what is queued.
    virtual bool Reopened() { return false; }
};

// The default or a numbered waveOut device (-1 for the default); null when it cannot be opened.
OutputDevice *CreateWaveOutDevice(int waveOutId);
// The default endpoint through the shared-mode audio client; null when it cannot be made. Open
// fails where there is no endpoint or it refuses our format; waveOut is the fallback then.
OutputDevice *CreateWasapiDevice();
// A device without sound that completes each buffer when it would have been heard in real time.
OutputDevice *CreateSilentDevice();
