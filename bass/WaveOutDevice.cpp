// waveOut output with the event callback: the system signals one auto-reset event whenever a
// buffer is done, and the mixer thread sleeps on it. The headers are prepared once at open.
#include "OutputDevice.h"
#include <mmsystem.h>
#include <new>
#include <string.h>

namespace {

class WaveOutDevice : public OutputDevice {
public:
    explicit WaveOutDevice(int id) : id_(id) {}
    ~WaveOutDevice() override
    {
        if (wave_) {
            waveOutReset(wave_);
            for (int i = 0; i < kDeviceBuffers; i++)
                waveOutUnprepareHeader(wave_, &hdr_[i], sizeof hdr_[i]);
            waveOutClose(wave_);
        }
        if (event_)
            CloseHandle(event_);
    }

    bool Open(int rate, int framesPerBuffer, int16_t *const *buffers) override
    {
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event_)
            return false;
        WAVEFORMATEX f = StereoPcm16(rate);
        UINT dev = id_ < 0 ? WAVE_MAPPER : (UINT)id_;
        if (waveOutOpen(&wave_, dev, &f, (DWORD_PTR)event_, 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            wave_ = nullptr;
            return false;
        }
        for (int i = 0; i < kDeviceBuffers; i++) {
            memset(&hdr_[i], 0, sizeof hdr_[i]);
            hdr_[i].lpData = (LPSTR)buffers[i];
            hdr_[i].dwBufferLength = framesPerBuffer * 4;
            if (waveOutPrepareHeader(wave_, &hdr_[i], sizeof hdr_[i]) != MMSYSERR_NOERROR)
                return false;
            hdr_[i].dwFlags |= WHDR_DONE;
        }
        return true;
    }

    void Write(int index, int frames) override
    {
        // A prepared header may be sent with a shorter length than it was prepared with.
        hdr_[index].dwBufferLength = frames * 4;
        hdr_[index].dwFlags &= ~WHDR_DONE;
        if (waveOutWrite(wave_, &hdr_[index], sizeof hdr_[index]) != MMSYSERR_NOERROR)
            hdr_[index].dwFlags |= WHDR_DONE;  // a refused buffer must not hold up the queue
    }

    bool IsDone(int index) override { return (hdr_[index].dwFlags & WHDR_DONE) != 0; }
    void Reset() override { waveOutReset(wave_); }
    HANDLE Event() override { return event_; }
    // A guard only; the event wakes the mixer at every completed buffer first.
    DWORD WaitMs(int, bool) override { return 200; }

private:
    int id_;
    HWAVEOUT wave_ = nullptr;
    HANDLE event_ = nullptr;
    WAVEHDR hdr_[kDeviceBuffers];
};

}  // namespace

OutputDevice *CreateWaveOutDevice(int waveOutId)
{
    if (waveOutGetNumDevs() == 0)
        return nullptr;
    return new (std::nothrow) WaveOutDevice(waveOutId);
}
