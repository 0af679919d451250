// The engine against decodes that take long: while a decoder stalls (a read from a share that
// hangs, a file full of junk), every call returns and other streams play on; a stream freed
// meanwhile is deleted by its decoder thread once the decode returns, and reads nothing of the
// caller's memory after its free. In-process, on the silent device, with a test decoder.
#include "io/CallerMemorySource.h"
#include "engine/Engine.h"
#include <gtest/gtest.h>
#include <math.h>

namespace {

// The engine outlives the tests: a decoder thread let go by a test may still end after it.
Engine engine;

struct Stall {
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volatile LONG deleted = 0;
    volatile LONG readAfterRelease = -1;
    ~Stall()
    {
        SetEvent(release);
        CloseHandle(entered);
        CloseHandle(release);
    }
};

// A 440 Hz stereo tone of a given length; with a stall, its second read (the first on the decoder
// thread: the stream's creation decodes the first chunk) waits until released and then reads a
// byte of its source.
class ToneDecoder : public Decoder {
public:
    ToneDecoder(ByteSource &src, int rate, int frames, Stall *stall) : src_(src), frames_(frames), stall_(stall)
    {
        channels_ = 2;
        sampleRate_ = rate;
    }
    ~ToneDecoder() override
    {
        if (stall_)
            InterlockedIncrement(&stall_->deleted);
    }
    int Read(float *out, int maxFrames) override
    {
        if (stall_ && !stalled_ && reads_++ == 1) {
            stalled_ = true;
            SetEvent(stall_->entered);
            WaitForSingleObject(stall_->release, INFINITE);
            uint8_t b;
            InterlockedExchange(&stall_->readAfterRelease, (LONG)src_.ReadAt(0, &b, 1));
        }
        int n = frames_ - pos_ < maxFrames ? frames_ - pos_ : maxFrames;
        for (int i = 0; i < n; i++)
            out[2 * i] = out[2 * i + 1] = 0.5f * (float)sin(2 * M_PI * 440.0 * (pos_ + i) / sampleRate_);
        pos_ += n;
        return n;
    }
    bool Rewind() override
    {
        pos_ = 0;
        return true;
    }

private:
    ByteSource &src_;
    int frames_, pos_ = 0;
    Stall *stall_;
    bool stalled_ = false;
    int reads_ = 0;
};

uint8_t callerBytes[64];

DWORD AddTone(int rate, int frames, Stall *stall = nullptr)
{
    CallerMemorySource *src = new CallerMemorySource(callerBytes, sizeof callerBytes);
    return engine.AddStream(src, new ToneDecoder(*src, rate, frames, stall), 0, src);
}

template <class F> bool WaitFor(F done, DWORD ms = 10000)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        Sleep(2);
    }
    return true;
}

void CALLBACK CountEnd(DWORD, DWORD, DWORD, DWORD user)
{
    InterlockedIncrement(reinterpret_cast<volatile LONG *>(user));
}

// The calls run on a thread of their own, so one that blocks shows as a timeout, not a hung test.
struct Calls {
    DWORD stalled;
    bool (*body)(Calls &);
    bool ok = false;
};

DWORD WINAPI RunCalls(void *arg)
{
    Calls *c = static_cast<Calls *>(arg);
    c->ok = c->body(*c);
    return 0;
}

bool CallsReturn(Calls &c, DWORD ms = 10000)
{
    HANDLE t = CreateThread(nullptr, 0, RunCalls, &c, 0, nullptr);
    bool returned = WaitForSingleObject(t, ms) == WAIT_OBJECT_0;
    CloseHandle(t);
    return returned;
}

bool EveryCallOnTheStalledStream(Calls &c)
{
    DWORD h = c.stalled;
    bool ok = engine.Play(h, TRUE) && engine.IsActive(h) == 1 && engine.SetAttributes(h, -1, 50, 0) &&
              engine.Pause(h) && engine.IsActive(h) == 3 && engine.Play(h, FALSE);
    volatile LONG ends = 0;
    DWORD sync = engine.SetSync(h, 2, 0, CountEnd, (DWORD)(UINT_PTR)&ends);
    ok = ok && sync && engine.RemoveSync(h, sync);
    // Another stream plays to its end meanwhile: the mixer is not held up either.
    DWORD other = AddTone(44100, 4410);
    ok = ok && other && engine.SetSync(other, 2, 0, CountEnd, (DWORD)(UINT_PTR)&ends) && engine.Play(other, TRUE);
    ok = ok && WaitFor([&] { return ends == 1; }) && engine.FreeStream(other);
    return ok && engine.FreeStream(h) && !engine.IsActive(h);
}

TEST(EngineStall, EveryCallReturnsAndOtherStreamsPlayWhileADecodeStalls)
{
    ASSERT_TRUE(engine.Init(0, 44100));
    Stall stall;
    Calls c;
    c.stalled = AddTone(44100, 44100, &stall);
    ASSERT_NE(0u, c.stalled);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stall.entered, 10000));
    c.body = EveryCallOnTheStalledStream;
    EXPECT_TRUE(CallsReturn(c)) << "a call waited for the stalled decode";
    EXPECT_TRUE(c.ok);
    // Freed, the stream waits for its decode to come back; then its thread deletes it, and the
    // decode's read of the caller's memory, which the caller may have freed, finds nothing.
    EXPECT_EQ(0, stall.deleted);
    SetEvent(stall.release);
    EXPECT_TRUE(WaitFor([&] { return stall.deleted == 1; }));
    EXPECT_EQ(0, stall.readAfterRelease);
    EXPECT_TRUE(engine.Free());
}

bool FreeTheLibrary(Calls &) { return engine.Free() != FALSE; }

TEST(EngineStall, FreeingTheLibraryDuringAStalledDecodeReturns)
{
    ASSERT_TRUE(engine.Init(0, 44100));
    Stall stall;
    Calls c;
    c.stalled = AddTone(44100, 44100, &stall);
    ASSERT_NE(0u, c.stalled);
    ASSERT_TRUE(engine.Play(c.stalled, TRUE));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stall.entered, 10000));
    c.body = FreeTheLibrary;
    EXPECT_TRUE(CallsReturn(c)) << "BASS_Free waited for the stalled decode";
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(0u, engine.IsActive(c.stalled));
    SetEvent(stall.release);
    EXPECT_TRUE(WaitFor([&] { return stall.deleted == 1; }));
    // The library starts again while nothing of the old one is left.
    ASSERT_TRUE(engine.Init(0, 44100));
    EXPECT_TRUE(engine.Free());
}

}  // namespace
