// mappertone: a 440 Hz tone through the library's waveOut output on the default device (the
// mapper), driven as the library's mixer drives an output: buffers written as they complete, and
// when the device says the user picked another default output, the queue dropped and written
// again, from the oldest buffer not yet done, on the new one. It prints "playing" once the first
// buffers are out and "moved" at each move, and ends when the tone has been played.
//   mappertone.exe SECONDS
#include "output/OutputDevice.h"
#include <objbase.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    double seconds = argc > 1 ? atof(argv[1]) : 3.0;
    // The mixer thread that drives a device lives in the multithreaded apartment.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int rate = 44100, frames = rate / 25;
    static int16_t storage[kDeviceBuffers][rate / 25 * 2];
    uint8_t* buffers[kDeviceBuffers];
    for (int i = 0; i < kDeviceBuffers; i++)
        buffers[i] = reinterpret_cast<uint8_t*>(storage[i]);
    OutputDevice* device = CreateWaveOutDevice(-1);
    if (!device || !device->Open(rate, frames, buffers)) {
        printf("no device\n");
        return 1;
    }
    long long total = (long long)(seconds * rate), written = 0;
    long long startOf[kDeviceBuffers] = {};
    int head = 0, queued = 0;
    auto fill = [&]() {
        int index = (head + queued) % kDeviceBuffers;
        int n = total - written < frames ? (int)(total - written) : frames;
        for (int f = 0; f < n; f++) {
            // -6 dB, as the other tones of the sound tests.
            int16_t v = (int16_t)(16422 * sin(2 * 3.14159265358979 * 440 * (double)(written + f) / rate));
            storage[index][2 * f] = storage[index][2 * f + 1] = v;
        }
        startOf[index] = written;
        device->Write(index, n);
        written += n;
        queued++;
    };
    while (queued < kDeviceBuffers && written < total)
        fill();
    printf("playing\n");
    while (queued > 0) {
        while (queued > 0 && device->IsDone(head)) {
            head = (head + 1) % kDeviceBuffers;
            queued--;
        }
        if (queued > 0 && device->Moved()) {
            written = startOf[head];
            device->Reset();
            head = (head + queued) % kDeviceBuffers;
            queued = 0;
            printf("moved\n");
        }
        while (queued < kDeviceBuffers && written < total)
            fill();
        if (queued > 0) {
            DWORD wait = device->WaitMs(head, false);
            WaitForSingleObject(device->Event(), wait > 50 ? 50 : wait);
        }
    }
    delete device;
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}
