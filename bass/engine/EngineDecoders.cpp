// The decoder threads, one per stream: each reads its file and decodes ahead into its stream's
// ring without the lock, taking it only to learn where to write and to publish what it wrote.
// A decode or a read that takes long (a file full of junk, a stalled network share, a slow codec)
// so holds up only its own stream: never an exported call, the mixer or another stream.
#include "engine/Engine.h"
#include "engine/MixerThread.h"
#include "engine/ThreadName.h"
#include <objbase.h>
#include <stdlib.h>

namespace {

struct DecoderStart {
    Engine *engine;
    Stream *stream;
    HMODULE library;
};

DWORD WINAPI DecoderThreadProc(void *arg)
{
    DecoderStart start = *static_cast<DecoderStart *>(arg);
    free(arg);
    start.engine->DecoderMain(start.stream);
    // The thread holds a reference on the library, so a caller that unloads it right after freeing
    // a stream whose read is stalled does not pull the code from under the thread.
    FreeLibraryAndExitThread(start.library, 0);
    return 0;
}

}  // namespace

bool Engine::StartDecoder(Stream *s)
{
    DecoderStart *start = (DecoderStart *)calloc(1, sizeof(DecoderStart));
    if (!start)
        return false;
    start->engine = this;
    start->stream = s;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void *)DecoderThreadProc,
                            &start->library)) {
        free(start);
        return false;
    }
    // Media Foundation's decoders run here too: a full-size stack, reserved rather than committed.
    HANDLE thread = CreateThread(nullptr, 1024 * 1024, DecoderThreadProc, start, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 nullptr);
    if (!thread) {
        FreeLibrary(start->library);
        free(start);
        return false;
    }
    // Above the program's own threads, below the mixer: a busy user interface must not keep the
    // decoder from working ahead.
    SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    NameThread(thread, L"bass decoder");
    CloseHandle(thread);
    return true;
}

void Engine::DecoderMain(Stream *s)
{
    // Media Foundation readers are read from here; they live in the multithreaded apartment.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) {
        DecodeJob job;
        bool work;
        {
            ScopedLock l(lock_);
            if (s->freed)
                break;
            work = s->NextJob(job);
            s->decoderAsleep = !work;
        }
        if (!work && s->RunBackground()) {
            ScopedLock l(lock_);
            s->PublishLength();
            continue;
        }
        if (!work) {
            // Woken by the mixer when it has freed a quarter of the ring, by a rewind and by the free.
            WaitForSingleObject(s->decoderWake, INFINITE);
            continue;
        }
        bool ended = false;
        int frames = s->RunJob(job, &ended);
        ScopedLock l(lock_);
        s->Publish(job, frames, ended);
        // A freed stream's thread may outlive its library's Free; it has no mixer to wake.
        if (mixerStarved_ && mixer_ && !s->freed) {
            mixerStarved_ = false;
            SetEvent(mixer_->wake);
        }
    }
    delete s;
    if (SUCCEEDED(com))
        CoUninitialize();
}
