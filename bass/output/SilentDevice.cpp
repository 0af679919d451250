// The silent device: buffers are "played" back to back on the performance counter's clock,
// so streams take their real time and their end syncs fire as they would with sound. Held, its
// clock stands still; on Resume every buffer falls due that much later.
#include "output/OutputDevice.h"
#include <new>

namespace {

// Turns each Write into a due time in counter ticks, kept in due_, where 0 means nothing is out.
// IsDone, PlayedFrames and WaitMs only compare that time with Now, so no thread or event is
// needed. lastDue_ is the end of the queue, and outstanding_ counts written buffers until IsDone
// or Reset clears them.
class SilentDevice : public OutputDevice {
public:
    bool Open(int rate, int framesPerBuffer, uint8_t *const *) override
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        ticksPerSecond_ = f.QuadPart;
        rate_ = rate;
        (void)framesPerBuffer;
        ticksPerMs_ = f.QuadPart / 1000;
        if (ticksPerMs_ == 0)
            ticksPerMs_ = 1;
        for (int i = 0; i < kDeviceBuffers; i++)
            due_[i] = 0;
        return true;
    }

    void Write(int index, int frames) override
    {
        long long now = Now();
        // After a gap the queue starts from now; otherwise the new buffer would fall due partly in
        // the past.
        if (lastDue_ < now)
            lastDue_ = now;
        // At 48000 Hz and 10,000,000 ticks a second, 480 frames add 100,000 ticks.
        lastDue_ += ticksPerSecond_ * frames / rate_;
        due_[index] = lastDue_;
        frames_[index] = frames;
        outstanding_++;
    }

    bool IsDone(int index) override
    {
        if (due_[index] == 0)
            return true;
        if (Now() < due_[index])
            return false;
        // Clearing the time makes a second call return early, so outstanding_ drops once per
        // buffer.
        due_[index] = 0;
        outstanding_--;
        return true;
    }

    void Reset() override
    {
        held_ = false;
        for (int i = 0; i < kDeviceBuffers; i++)
            due_[i] = 0;
        outstanding_ = 0;
        lastDue_ = 0;
    }

    HANDLE Event() override { return nullptr; }

    bool Hold() override
    {
        if (held_ || outstanding_ == 0)
            return false;
        heldAt_ = Now();
        held_ = true;
        return true;
    }

    void Resume() override
    {
        if (!held_)
            return;
        // Cleared before Now is read: while held, Now returns heldAt_ and the difference would be
        // 0.
        held_ = false;
        long long later = Now() - heldAt_;
        for (int i = 0; i < kDeviceBuffers; i++)
            if (due_[i] != 0)
                due_[i] += later;
        // The queue's end moves as well, so that a later Write still lands behind the shifted
        // buffers.
        if (lastDue_ != 0)
            lastDue_ += later;
    }

    int PlayedFrames(int index) override
    {
        if (due_[index] == 0)
            return 0;
        // With 50,000 of those 100,000 ticks left, 240 frames remain, so 240 of 480 count as
        // played.
        long long left = (due_[index] - Now()) * rate_ / ticksPerSecond_;
        if (left <= 0)
            return frames_[index];
        return left >= frames_[index] ? 0 : frames_[index] - (int)left;
    }

    DWORD WaitMs(int index, bool) override
    {
        // While held no buffer can come due, so there is no time to wait for.
        if (outstanding_ == 0 || held_)
            return INFINITE;
        if (due_[index] == 0)
            return 0;
        // Rounded up so the mixer does not wake just before the buffer is due: at 10,000 ticks a
        // millisecond, 15,000 ticks give 2 ms.
        long long wait = (due_[index] - Now() + ticksPerMs_ - 1) / ticksPerMs_;
        return wait < 0 ? 0 : (DWORD)wait;
    }

private:
    // The device's clock: while held, the moment it was held.
    long long Now() const { return held_ ? heldAt_ : Clock(); }

    static long long Clock()
    {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }

    long long ticksPerSecond_ = 1, ticksPerMs_ = 1, lastDue_ = 0;
    int rate_ = 44100;
    long long due_[kDeviceBuffers];
    int frames_[kDeviceBuffers] = {};
    int outstanding_ = 0;
    bool held_ = false;
    long long heldAt_ = 0;
};

}  // namespace

OutputDevice *CreateSilentDevice()
{
    return new (std::nothrow) SilentDevice();
}
