// waveOut output with the event callback: the system signals one auto-reset event whenever a
// buffer is done, and the mixer thread sleeps on it. The headers are prepared at each opening.
// An idle device closes the waveOut device (the system's mixer keeps serving an open one, and
// under Wine its driver thread keeps waking), and the next write opens it again. The default
// output is looked up anew at each opening; when the user picks another one while a stream plays
// (Wine's winmm leaves a stream where it is), the queue is dropped and the device opened again on
// the new one. Where the device cannot be opened again, buffers are timed by the performance
// counter, so tracks still end on time.
#include "output/MapperWatch.h"
#include "output/OutputDevice.h"
#include <mmsystem.h>
#include <mmddk.h>
#include <new>
#include <string.h>

namespace {

class WaveOutDevice : public OutputDevice {
public:
    explicit WaveOutDevice(int id) : id_(id) {}
    ~WaveOutDevice() override
    {
        Close();
        if (event_)
            CloseHandle(event_);
    }

    bool Open(int rate, int framesPerBuffer, uint8_t *const *buffers) override
    {
        rate_ = rate;
        framesPerBuffer_ = framesPerBuffer;
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        qpf_ = f.QuadPart > 0 ? f.QuadPart : 1;
        for (int i = 0; i < kDeviceBuffers; i++) {
            memset(&hdr_[i], 0, sizeof hdr_[i]);
            hdr_[i].lpData = (LPSTR)buffers[i];
            hdr_[i].dwFlags = WHDR_DONE;
        }
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (id_ < 0)
            mapper_.Start();
        return event_ && OpenWave();
    }

    void Write(int index, int frames) override
    {
        if (!wave_ && !AnyQueued())
            OpenWave();  // the queue starts afresh after idle or a failure: the moment to open again
        if (wave_) {
            // A prepared header may be sent with a shorter length than it was prepared with.
            hdr_[index].dwBufferLength = frames * 4;
            hdr_[index].dwFlags &= ~WHDR_DONE;
            if (waveOutWrite(wave_, &hdr_[index], sizeof hdr_[index]) == MMSYSERR_NOERROR)
                return;
            hdr_[index].dwFlags |= WHDR_DONE;
        }
        // Without a device the buffer is done when it would have been heard.
        long long now = Now();
        long long start = timedEnd_ > now ? timedEnd_ : now;
        timedEnd_ = start + (long long)frames * qpf_ / rate_;
        due_[index] = timedEnd_;
        timed_[index] = true;
    }

    bool IsDone(int index) override
    {
        if (timed_[index]) {
            if (Now() < due_[index])
                return false;
            timed_[index] = false;
            return true;
        }
        return (hdr_[index].dwFlags & WHDR_DONE) != 0;
    }

    void Reset() override
    {
        if (wave_ && id_ < 0 && mapper_.Changed())
            Close();  // the queue starts afresh on the new default output
        if (wave_) {
            waveOutReset(wave_);
            // Whether waveOutReset also ends a pause is not documented (Wine's does); a restart
            // is, to have no effect on a device that is not paused.
            if (held_)
                waveOutRestart(wave_);
        }
        held_ = false;
        for (int i = 0; i < kDeviceBuffers; i++)
            timed_[i] = false;
        timedEnd_ = 0;
    }

    // waveOutPause keeps the buffers written and waveOutRestart plays on from where it paused.
    // Buffers timed by the clock (no device) are not held.
    bool Hold() override
    {
        if (!wave_ || held_ || AnyTimed() || !AnyQueued())
            return false;
        if (waveOutPause(wave_) != MMSYSERR_NOERROR)
            return false;
        held_ = true;
        return true;
    }

    void Resume() override
    {
        if (held_ && wave_)
            waveOutRestart(wave_);
        held_ = false;
    }

    HANDLE Event() override { return event_; }

    DWORD WaitMs(int index, bool) override
    {
        if (held_)
            return INFINITE;  // nothing completes until Resume, which the engine calls itself
        if (!timed_[index])
            return 200;  // a guard only; the event wakes the mixer at every completed buffer first
        long long left = due_[index] - Now();
        return left <= 0 ? 0 : (DWORD)((left * 1000 + qpf_ - 1) / qpf_);
    }

    void Idle() override
    {
        if (!AnyQueued())
            Close();
    }

    bool Moved() override { return id_ < 0 && wave_ && mapper_.Changed(); }

private:
    bool OpenWave()
    {
        WAVEFORMATEX f = StereoPcm16(rate_);
        UINT const mapper = (UINT)WAVE_MAPPER;  // -1 in some headers, (UINT)-1 in others
        UINT dev = id_ < 0 ? mapper : (UINT)id_;
        if (id_ < 0) {
            mapper_.TakeChange();  // this opening takes up any default picked before it
            // The default output by its own number: Wine's mapper, opened again just after the
            // default changed, completes every buffer at once without playing it.
            DWORD preferred = 0, status = 0;
            if (waveOutMessage((HWAVEOUT)(UINT_PTR)WAVE_MAPPER, DRVM_MAPPER_PREFERRED_GET, (DWORD_PTR)&preferred,
                               (DWORD_PTR)&status) == MMSYSERR_NOERROR && preferred < waveOutGetNumDevs())
                dev = preferred;
        }
        HWAVEOUT wave = nullptr;
        MMRESULT opened = waveOutOpen(&wave, dev, &f, (DWORD_PTR)event_, 0, CALLBACK_EVENT);
        if (opened != MMSYSERR_NOERROR && dev != mapper && id_ < 0)  // the mapper converts formats
            opened = waveOutOpen(&wave, mapper, &f, (DWORD_PTR)event_, 0, CALLBACK_EVENT);
        if (opened != MMSYSERR_NOERROR)
            return false;
        wave_ = wave;
        for (int i = 0; i < kDeviceBuffers; i++) {
            hdr_[i].dwBufferLength = framesPerBuffer_ * 4;
            hdr_[i].dwFlags = 0;
            if (waveOutPrepareHeader(wave_, &hdr_[i], sizeof hdr_[i]) != MMSYSERR_NOERROR) {
                Close();
                return false;
            }
            hdr_[i].dwFlags |= WHDR_DONE;
        }
        return true;
    }

    void Close()
    {
        if (!wave_)
            return;
        waveOutReset(wave_);
        for (int i = 0; i < kDeviceBuffers; i++) {
            if (hdr_[i].dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(wave_, &hdr_[i], sizeof hdr_[i]);
            hdr_[i].dwFlags = WHDR_DONE;
        }
        waveOutClose(wave_);
        wave_ = nullptr;
        held_ = false;
    }

    bool AnyTimed() const
    {
        for (int i = 0; i < kDeviceBuffers; i++)
            if (timed_[i])
                return true;
        return false;
    }

    bool AnyQueued() const
    {
        for (int i = 0; i < kDeviceBuffers; i++)
            if (timed_[i] || !(hdr_[i].dwFlags & WHDR_DONE))
                return true;
        return false;
    }

    long long Now() const
    {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }

    int id_;
    MapperWatch mapper_;
    int rate_ = 44100;
    int framesPerBuffer_ = 0;
    long long qpf_ = 1, timedEnd_ = 0;
    HWAVEOUT wave_ = nullptr;
    HANDLE event_ = nullptr;
    bool held_ = false;  // paused with its buffers kept, until Resume or Reset
    WAVEHDR hdr_[kDeviceBuffers];
    bool timed_[kDeviceBuffers] = {};
    long long due_[kDeviceBuffers] = {};
};

}  // namespace

OutputDevice *CreateWaveOutDevice(int waveOutId)
{
    if (waveOutGetNumDevs() == 0)
        return nullptr;
    return new (std::nothrow) WaveOutDevice(waveOutId);
}
