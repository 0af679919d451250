// The output devices' common contract, on the real waveOut and audio-client
// paths (the default one falls back from the second to the first) and the
// silent device: written buffers complete in order, in real time, and Reset
// drops them all at once.
#include "output/OutputDevice.h"
#include <objbase.h>
#include <gtest/gtest.h>
#include <math.h>
#include <vector>

namespace {

int const kRate = 44100;
int const kFrames = kRate / 25;  // 40 ms

struct DeviceCase {
    const char* name;
    OutputDevice* (*create)();
};

OutputDevice* DefaultWaveOut() { return CreateWaveOutDevice(-1); }

const DeviceCase kDevices[] = {
    {"waveOut", DefaultWaveOut},
    {"audio client", CreateWasapiDevice},
    {"silent", CreateSilentDevice},
};

class Device : public ::testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override
    {
        // The mixer thread that drives a device lives in the multithreaded apartment.
        com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int i = 0; i < kDeviceBuffers; i++) {
            storage.emplace_back(kFrames * 2);
            for (int f = 0; f < kFrames; f++) {
                int16_t v = (int16_t)(3000 * sin(2 * 3.14159265 * 440 * (i * kFrames + f) / kRate));
                storage[i][2 * f] = storage[i][2 * f + 1] = v;
            }
            buffers[i] = reinterpret_cast<uint8_t*>(storage[i].data());
        }
        device = GetParam().create();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(device->Open(kRate, kFrames, buffers)) << "the test session has a sound server";
    }
    void TearDown() override
    {
        delete device;
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    // Asks from the last buffer down: one completing meanwhile can then only
    // make an earlier one done, never pass for a later one done too early.
    bool AllDone()
    {
        bool laterDone = false;
        bool all = true;
        for (int i = kDeviceBuffers - 1; i >= 0; i--) {
            bool done = device->IsDone(i);
            if (laterDone && !done)
                outOfOrder = true;
            laterDone = laterDone || done;
            all = all && done;
        }
        return all;
    }
    // Waits the way the mixer does, on the device's event or for its hint for
    // the first buffer not done yet, asked for now closely, now loosely.
    bool WaitAllDone(DWORD limitMs)
    {
        DWORD start = GetTickCount();
        bool precise = false;
        int lastNext = -1, lastPart = 0;
        while (!AllDone()) {
            if (GetTickCount() - start > limitMs)
                return false;
            int next = 0;
            while (next < kDeviceBuffers - 1 && device->IsDone(next))
                next++;
            // What is heard of the buffer playing now only grows, up to its length.
            int part = device->PlayedFrames(next);
            if (!device->IsDone(next)) {  // a buffer that just completed counts nothing
                EXPECT_GE(part, next == lastNext ? lastPart : 0);
                EXPECT_LE(part, kFrames);
                lastNext = next;
                lastPart = part;
            }
            precise = !precise;
            DWORD hint = device->WaitMs(next, precise);
            DWORD wait = hint == INFINITE || hint > 50 ? 50 : hint;
            if (device->Event())
                WaitForSingleObject(device->Event(), wait);
            else
                Sleep(wait ? wait : 1);
        }
        return true;
    }

    std::vector<std::vector<int16_t>> storage;
    uint8_t* buffers[kDeviceBuffers];  // 16-bit stereo: no device was asked for its mix format
    OutputDevice* device = nullptr;
    bool outOfOrder = false;
    HRESULT com = E_FAIL;
};

TEST_P(Device, WrittenBuffersCompleteInOrderAfterTheyPlayed)
{
    for (int i = 0; i < kDeviceBuffers; i++)
        device->Write(i, kFrames);
    // 320 ms of sound cannot all have been heard the moment it was queued.
    EXPECT_FALSE(device->IsDone(kDeviceBuffers - 1));
    ASSERT_TRUE(WaitAllDone(5000));
    EXPECT_FALSE(outOfOrder);
    // The ring goes round: the same buffers can be written again.
    device->Write(0, kFrames / 2);
    ASSERT_TRUE(WaitAllDone(5000));
    outOfOrder = false;  // buffer 0 went out after 7 that time
    // An idle device lets go of the system's side and takes it up again at the next write.
    device->Idle();
    EXPECT_EQ(INFINITE, device->Event() ? INFINITE : device->WaitMs(0, true));
    for (int i = 0; i < kDeviceBuffers; i++)
        device->Write(i, kFrames);
    EXPECT_FALSE(device->IsDone(kDeviceBuffers - 1));
    ASSERT_TRUE(WaitAllDone(5000));
    EXPECT_FALSE(outOfOrder);
}

TEST_P(Device, ResetDropsEveryQueuedBufferAtOnce)
{
    for (int i = 0; i < kDeviceBuffers; i++)
        device->Write(i, kFrames);
    device->Reset();
    EXPECT_TRUE(AllDone());
    EXPECT_EQ(INFINITE, device->Event() ? INFINITE : device->WaitMs(0, true));
}

// Held, a device completes nothing and lets the mixer sleep; Resume plays the rest in order. A
// Reset while held drops it all, and the device plays again after it, not left paused.
TEST_P(Device, HeldNothingCompletesAndResumeGoesOnWithTheRest)
{
    for (int i = 0; i < kDeviceBuffers; i++)
        device->Write(i, kFrames);
    ASSERT_TRUE(device->Hold());
    EXPECT_FALSE(device->Hold());  // held already
    bool before[kDeviceBuffers];
    for (int i = 0; i < kDeviceBuffers; i++)
        before[i] = device->IsDone(i);
    EXPECT_FALSE(before[kDeviceBuffers - 1]);
    Sleep(500);  // longer than all that is queued
    for (int i = 0; i < kDeviceBuffers; i++)
        EXPECT_EQ(before[i], device->IsDone(i)) << "buffer " << i;
    EXPECT_EQ(INFINITE, device->WaitMs(kDeviceBuffers - 1, true));
    device->Resume();
    ASSERT_TRUE(WaitAllDone(5000));
    EXPECT_FALSE(outOfOrder);

    for (int i = 0; i < kDeviceBuffers; i++)
        device->Write(i, kFrames);
    ASSERT_TRUE(device->Hold());
    device->Reset();
    EXPECT_TRUE(AllDone());
    device->Write(0, kFrames);
    EXPECT_FALSE(device->IsDone(0));
    ASSERT_TRUE(WaitAllDone(5000));
}

// Where a device can cut, what it handed on plays on and the rest is dropped without a reset:
// every buffer counts as done at once, what it keeps is a short stretch at the head of the queue
// (the whole 320 ms cannot have been handed on), and the next buffer written follows it and
// completes after it.
TEST_P(Device, CutKeepsOnlyWhatWasHandedOnAndTheNextWriteFollowsIt)
{
    for (int i = 0; i < kDeviceBuffers; i++)
        device->Write(i, kFrames);
    Sleep(50);
    for (int i = 0; i < kDeviceBuffers; i++)
        device->IsDone(i);
    if (!device->CanCut())
        GTEST_SKIP() << "this device resets instead";
    int kept = 0;
    for (int i = 0; i < kDeviceBuffers; i++) {
        if (device->IsDone(i))
            continue;  // played already
        bool whole = false;
        kept += device->KeptFrames(i, &whole);
        if (!whole)
            break;
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kDeviceBuffers * kFrames / 2);
    device->Cut();
    EXPECT_TRUE(AllDone());
    DWORD start = GetTickCount();
    device->Write(0, kFrames);
    EXPECT_FALSE(device->IsDone(0));
    ASSERT_TRUE(WaitAllDone(5000));
    // After what was kept, which has not all played when the cut comes, and the buffer itself.
    EXPECT_GE(GetTickCount() - start, (DWORD)(kFrames * 1000 / kRate) - 5);
}

INSTANTIATE_TEST_SUITE_P(Outputs, Device, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

}  // namespace
