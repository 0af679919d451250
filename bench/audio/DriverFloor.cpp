// What any program pays to keep a stream playing through the shared-mode audio client: the
// default endpoint opened the way the library opens it (16-bit stereo, converted by the system,
// a 500 ms buffer), fed with silence and nothing else, waking as seldom as the library's mixer.
// Prints its own CPU seconds. Usage: driver_floor SECONDS
#include <windows.h>
#include "CpuSeconds.h"
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const GUID kClsidDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
static const GUID kIidDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
static const GUID kIidAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
static const GUID kIidRenderClient = {0xF294ACFC, 0x3146, 0x4483, {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 30;
    const int rate = 44100;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMMDeviceEnumerator *devices = nullptr;
    IMMDevice *endpoint = nullptr;
    IAudioClient *client = nullptr;
    IAudioRenderClient *render = nullptr;
    WAVEFORMATEX f = {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    DWORD flags = AUDCLNT_STREAMFLAGS_NOPERSIST | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                  AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    UINT32 size = 0;
    if (FAILED(CoCreateInstance(kClsidDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER, kIidDeviceEnumerator,
                                (void **)&devices)) ||
        FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint)) ||
        FAILED(endpoint->Activate(kIidAudioClient, CLSCTX_INPROC_SERVER, nullptr, (void **)&client)) ||
        FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, 500 * 10000, 0, &f, nullptr)) ||
        FAILED(client->GetBufferSize(&size)) ||
        FAILED(client->GetService(kIidRenderClient, (void **)&render))) {
        printf("no audio client\n");
        return 1;
    }
    double start = CpuSeconds();
    DWORD began = GetTickCount();
    bool started = false;
    while (GetTickCount() - began < (DWORD)seconds * 1000) {
        UINT32 padding = 0;
        client->GetCurrentPadding(&padding);
        UINT32 room = size - padding;
        BYTE *p = nullptr;
        if (room > 0 && SUCCEEDED(render->GetBuffer(room, &p))) {
            memset(p, 0, room * 4);
            render->ReleaseBuffer(room, 0);
        }
        if (!started)
            started = SUCCEEDED(client->Start());
        Sleep(160);
    }
    double used = CpuSeconds() - start;
    client->Stop();
    printf("driver floor: %.3f CPU s for %d s\n", used, seconds);
    return 0;
}
