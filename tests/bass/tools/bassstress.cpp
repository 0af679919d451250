// A host that does everything to bass.dll at once: it loads the built library, calls its API at
// random from several threads (create, play, pause, free, attributes, syncs, Init and Free), with
// sync procedures that free, play, create and call BASS_Free themselves, and at the end of each
// round unloads the library: after BASS_Free, without it, or right after a sync procedure called
// BASS_Free (while the library's sync thread is still on its way out). Each call is timed.
//
//   bassstress.exe SECONDS [THREADS] [DEVICES]     DEVICES e.g. "0,-1" (silent, audio client)
//
// Prints one summary line and exits 0 when nothing crashed, hung or took longer than 1 s.
// A watchdog dumps every thread (where it is and the code addresses on its stack) when a call
// waits longer than KIV_STRESS_DUMP_MS (default 3000; 0 turns it off).
#include <windows.h>
#include <tlhelp32.h>
#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

typedef void(CALLBACK SyncProcFn)(DWORD, DWORD, DWORD, DWORD);

struct Api {
    BOOL(WINAPI *Init)(int, DWORD, DWORD, HWND, const GUID *);
    BOOL(WINAPI *Free)(void);
    DWORD(WINAPI *StreamCreateFile)(BOOL, const void *, DWORD, DWORD, DWORD);
    BOOL(WINAPI *StreamFree)(DWORD);
    BOOL(WINAPI *ChannelPlay)(DWORD, BOOL);
    BOOL(WINAPI *ChannelPause)(DWORD);
    DWORD(WINAPI *ChannelIsActive)(DWORD);
    BOOL(WINAPI *ChannelSetAttributes)(DWORD, int, int, int);
    DWORD(WINAPI *ChannelSetSync)(DWORD, DWORD, unsigned long long, SyncProcFn *, DWORD);
    BOOL(WINAPI *ChannelRemoveSync)(DWORD, DWORD);
};

// The table of the loaded library; filled again after every load (a library that stayed loaded
// gives the same addresses, so a procedure that reads it meanwhile reads what it read before).
Api api;
HMODULE library;

const DWORD kAutoFree = 0x40000, kOnce = 0x80000000;
const double kLongCall = 1.0;

// Where each thread is: the call it is in and since when, for the longest call and the watchdog.
struct Slot {
    std::atomic<DWORD> thread{0};
    std::atomic<const char *> call{nullptr};
    std::atomic<LONGLONG> since{0};
    std::atomic<bool> dumped{false};
};
const int kSlots = 64;
Slot slots[kSlots];
std::atomic<int> slotCount{0};
thread_local Slot *mySlot;

LARGE_INTEGER frequency;
std::atomic<unsigned long long> calls{0};
std::atomic<int> longCalls{0};
std::atomic<LONGLONG> longest{0};
std::atomic<const char *> longestName{"none"};
std::atomic<bool> running{false};
std::atomic<bool> watchdogQuit{false};
int dumpMs = 3000;
std::vector<int> devices;

LONGLONG Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

Slot *MySlot()
{
    if (!mySlot) {
        int i = slotCount++;
        if (i >= kSlots)
            i = kSlots - 1;  // more threads than slots: they share the last one
        mySlot = &slots[i];
        mySlot->thread = GetCurrentThreadId();
    }
    return mySlot;
}

void Note(const char *name, LONGLONG start)
{
    LONGLONG took = Now() - start;
    calls++;
    if (took > (LONGLONG)(kLongCall * frequency.QuadPart)) {
        longCalls++;
        fprintf(stderr, "long call: %s took %.3f s\n", name, (double)took / frequency.QuadPart);
    }
    LONGLONG was = longest.load();
    while (took > was && !longest.compare_exchange_weak(was, took)) {
    }
    if (took >= was)
        longestName = name;
}

template <class F> auto Timed(const char *name, F call) -> decltype(call())
{
    Slot *s = MySlot();
    LONGLONG start = Now();
    s->since = start;
    s->dumped = false;
    s->call = name;
    auto result = call();
    s->call = nullptr;
    Note(name, start);
    return result;
}

#define CALL(fn, ...) Timed(#fn, [&] { return api.fn(__VA_ARGS__); })

struct Rng {
    unsigned state;
    explicit Rng(unsigned seed) : state(seed ? seed : 1) {}
    unsigned Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int Below(int n) { return (int)(Next() % (unsigned)n); }
};

// Short 16-bit stereo WAVs in memory: their ends come often.
std::vector<unsigned char> MakeWav(int frames)
{
    std::vector<unsigned char> w;
    auto put32 = [&](unsigned v) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)(v >> (8 * i))); };
    auto put16 = [&](unsigned v) { w.push_back((unsigned char)v); w.push_back((unsigned char)(v >> 8)); };
    const char *riff = "RIFF", *wave = "WAVEfmt ", *data = "data";
    w.insert(w.end(), riff, riff + 4);
    put32(36 + frames * 4);
    w.insert(w.end(), wave, wave + 8);
    put32(16);
    put16(1); put16(2); put32(44100); put32(44100 * 4); put16(4); put16(16);
    w.insert(w.end(), data, data + 4);
    put32(frames * 4);
    for (int i = 0; i < frames; i++) {
        short v = (short)((i * 97) % 2000 - 1000);
        put16((unsigned short)v);
        put16((unsigned short)v);
    }
    return w;
}

std::vector<unsigned char> wavs[3];
const int kChannels = 24;
std::atomic<DWORD> channels[kChannels];

int PickDevice(Rng &r) { return devices[r.Below((int)devices.size())]; }

// What a sync procedure does, in its user value's low byte; the rest is a seed.
enum ProcAction { kNothing, kFreeIt, kPlayAnother, kCreateAndPlay, kBassFree, kInitAgain, kActions };

void CALLBACK RandomProc(DWORD sync, DWORD channel, DWORD, DWORD user);

DWORD Create(Rng &r)
{
    const std::vector<unsigned char> &w = wavs[r.Below(3)];
    DWORD flags = r.Below(2) ? kAutoFree : 0;
    DWORD h = CALL(StreamCreateFile, TRUE, w.data(), 0, (DWORD)w.size(), flags);
    if (h)
        channels[r.Below(kChannels)] = h;
    return h;
}

DWORD ProcUser(Rng &r)
{
    // BASS_Free and Init from a procedure are rare: most rounds should play.
    int action = r.Below(40);
    int a = action < 2 ? kBassFree : action < 3 ? kInitAgain : action % (kBassFree);
    return (DWORD)a | (r.Next() << 8);
}

void SetRandomSync(Rng &r, DWORD h)
{
    static const DWORD kinds[] = {2, 2 | kOnce, 0 | kOnce, 0, 10 | kOnce};
    CALL(ChannelSetSync, h, kinds[r.Below(5)], 0ULL, RandomProc, ProcUser(r));
}

void CALLBACK RandomProc(DWORD sync, DWORD channel, DWORD, DWORD user)
{
    Rng r(user ^ GetTickCount());
    switch (user & 0xFF) {
    case kFreeIt:
        CALL(ChannelRemoveSync, channel, sync);
        CALL(StreamFree, channel);
        break;
    case kPlayAnother:
        CALL(ChannelPlay, channels[r.Below(kChannels)].load(), (BOOL)r.Below(2));
        break;
    case kCreateAndPlay: {
        DWORD h = Create(r);
        if (r.Below(2))
            SetRandomSync(r, h);
        CALL(ChannelPlay, h, TRUE);
        break;
    }
    case kBassFree:
        CALL(Free);
        break;
    case kInitAgain:
        CALL(Init, PickDevice(r), 44100, 0, nullptr, nullptr);
        break;
    default:
        break;
    }
}

struct Worker {
    unsigned seed;
    LONGLONG until;
    HANDLE thread;
};

DWORD WINAPI WorkerMain(void *arg)
{
    Worker *w = static_cast<Worker *>(arg);
    Rng r(w->seed);
    while (Now() < w->until) {
        DWORD h = channels[r.Below(kChannels)];
        switch (r.Below(24)) {
        case 0: case 1: case 2:
            h = Create(r);
            if (r.Below(3))
                SetRandomSync(r, h);
            CALL(ChannelPlay, h, (BOOL)r.Below(2));
            break;
        case 3: case 4: case 5:
            CALL(ChannelPlay, h, (BOOL)r.Below(2));
            break;
        case 6: case 7:
            CALL(ChannelPause, h);
            break;
        case 8: case 9:
            CALL(StreamFree, h);
            break;
        case 10:
            CALL(StreamFree, 0);
            break;
        case 11: case 12:
            CALL(ChannelSetAttributes, h, -1, r.Below(101), r.Below(201) - 100);
            break;
        case 13: case 14:
            SetRandomSync(r, h);
            break;
        case 15:
            CALL(ChannelRemoveSync, h, 0x10000 + (DWORD)r.Below(4000));
            break;
        case 16: case 17: case 18:
            CALL(ChannelIsActive, h);
            break;
        case 19:
            if (r.Below(20) == 0)
                CALL(Free);
            break;
        case 20:
            CALL(Init, PickDevice(r), 44100, 0, nullptr, nullptr);
            break;
        default:
            Sleep((DWORD)r.Below(3));
            break;
        }
    }
    return 0;
}

// The watchdog's dump: every other thread, stopped only while its registers and stack are
// copied (nothing that takes a lock runs while it is stopped), then told where it is: its
// instruction and the code addresses on its stack that follow a call, by module and offset.
struct Module {
    BYTE *base;
    DWORD size;
    char name[64];
};

void Out(const char *text) { WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, (DWORD)strlen(text), nullptr, nullptr); }

const Module *ModuleOf(const std::vector<Module> &mods, DWORD address)
{
    for (const Module &m : mods)
        if (address >= (DWORD)(UINT_PTR)m.base && address - (DWORD)(UINT_PTR)m.base < m.size)
            return &m;
    return nullptr;
}

// A return address follows a call: E8 rel32, or FF /2 in its short and long forms.
bool FollowsCall(DWORD address)
{
    const BYTE *p = (const BYTE *)(UINT_PTR)address;
    return p[-5] == 0xE8 || p[-2] == 0xFF || p[-3] == 0xFF || p[-6] == 0xFF || p[-7] == 0xFF;
}

void DumpThreads(const char *why)
{
    char line[256];
    std::vector<Module> mods;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPTHREAD, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE)
        return;
    MODULEENTRY32 me;
    me.dwSize = sizeof me;
    for (BOOL ok = Module32First(snap, &me); ok; ok = Module32Next(snap, &me)) {
        Module m;
        m.base = me.modBaseAddr;
        m.size = me.modBaseSize;
        WideCharToMultiByte(CP_ACP, 0, me.szModule, -1, m.name, sizeof m.name, nullptr, nullptr);
        mods.push_back(m);
    }
    snprintf(line, sizeof line, "=== watchdog: %s; threads:\n", why);
    Out(line);
    std::vector<DWORD> stack(8192);
    THREADENTRY32 te;
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != GetCurrentProcessId() || te.th32ThreadID == GetCurrentThreadId())
            continue;
        HANDLE t = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                              te.th32ThreadID);
        if (!t)
            continue;
        CONTEXT c;
        memset(&c, 0, sizeof c);
        c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
        size_t words = 0;
        bool got = false;
        if (SuspendThread(t) != (DWORD)-1) {
            got = GetThreadContext(t, &c) != FALSE;
            MEMORY_BASIC_INFORMATION mbi;
            if (got && VirtualQuery((void *)(UINT_PTR)c.Esp, &mbi, sizeof mbi)) {
                DWORD end = (DWORD)(UINT_PTR)mbi.BaseAddress + (DWORD)mbi.RegionSize;
                words = (end - c.Esp) / 4;
                if (words > stack.size())
                    words = stack.size();
                memcpy(stack.data(), (void *)(UINT_PTR)c.Esp, words * 4);
            }
            ResumeThread(t);
        }
        CloseHandle(t);
        const char *call = "";
        for (int i = 0; i < slotCount && i < kSlots; i++)
            if (slots[i].thread == te.th32ThreadID && slots[i].call)
                call = slots[i].call;
        if (!got) {
            snprintf(line, sizeof line, "thread %lu: no context\n", te.th32ThreadID);
            Out(line);
            continue;
        }
        const Module *m = ModuleOf(mods, c.Eip);
        snprintf(line, sizeof line, "thread %lu %s: at %s+0x%lx\n", te.th32ThreadID, call, m ? m->name : "?",
                 m ? c.Eip - (DWORD)(UINT_PTR)m->base : c.Eip);
        Out(line);
        int shown = 0;
        for (size_t i = 0; i < words && shown < 24; i++) {
            const Module *rm = ModuleOf(mods, stack[i]);
            if (!rm || stack[i] - (DWORD)(UINT_PTR)rm->base < 0x1000 || !FollowsCall(stack[i]))
                continue;
            snprintf(line, sizeof line, "    from %s+0x%lx\n", rm->name, stack[i] - (DWORD)(UINT_PTR)rm->base);
            Out(line);
            shown++;
        }
    }
    CloseHandle(snap);
    Out("=== end of dump\n");
}

DWORD WINAPI WatchdogMain(void *)
{
    while (!watchdogQuit) {
        Sleep(100);
        LONGLONG now = Now();
        for (int i = 0; i < slotCount && i < kSlots; i++) {
            Slot &s = slots[i];
            const char *call = s.call;
            if (!call || s.dumped || now - s.since < (LONGLONG)dumpMs * frequency.QuadPart / 1000)
                continue;
            s.dumped = true;
            char why[128];
            snprintf(why, sizeof why, "thread %lu in %s for %.1f s", s.thread.load(), call,
                     (double)(now - s.since) / frequency.QuadPart);
            DumpThreads(why);
        }
    }
    return 0;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS *e)
{
    char line[160];
    snprintf(line, sizeof line, "crash: exception 0x%08lx at %p on thread %lu\n", e->ExceptionRecord->ExceptionCode,
             e->ExceptionRecord->ExceptionAddress, GetCurrentThreadId());
    Out(line);
    DumpThreads("crash");
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool Load()
{
    library = LoadLibraryW(L"bass.dll");
    if (!library)
        return false;
    bool ok = true;
    auto get = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>((void *)GetProcAddress(library, name));
        ok = ok && fn;
    };
    get(api.Init, "BASS_Init");
    get(api.Free, "BASS_Free");
    get(api.StreamCreateFile, "BASS_StreamCreateFile");
    get(api.StreamFree, "BASS_StreamFree");
    get(api.ChannelPlay, "BASS_ChannelPlay");
    get(api.ChannelPause, "BASS_ChannelPause");
    get(api.ChannelIsActive, "BASS_ChannelIsActive");
    get(api.ChannelSetAttributes, "BASS_ChannelSetAttributes");
    get(api.ChannelSetSync, "BASS_ChannelSetSync");
    get(api.ChannelRemoveSync, "BASS_ChannelRemoveSync");
    return ok;
}

// The host's unload right after a procedure's BASS_Free: the procedure lets the host unload the
// library and returns only then, into the library's sync thread.
HANDLE procFreed, hostUnloaded;

void CALLBACK FreeAndLetHostUnload(DWORD, DWORD, DWORD, DWORD)
{
    CALL(Free);
    SetEvent(procFreed);
    WaitForSingleObject(hostUnloaded, 5000);
}

}  // namespace

int main(int argc, char **argv)
{
    SetUnhandledExceptionFilter(OnCrash);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    QueryPerformanceFrequency(&frequency);
    double seconds = argc > 1 ? atof(argv[1]) : 20;
    int threads = argc > 2 ? atoi(argv[2]) : 6;
    if (threads < 1 || threads > 32)
        threads = 6;
    const char *deviceList = argc > 3 ? argv[3] : "0";
    for (const char *p = deviceList; *p;) {
        devices.push_back(atoi(p));
        p = strchr(p, ',');
        if (!p)
            break;
        p++;
    }
    if (const char *v = getenv("KIV_STRESS_DUMP_MS"))
        dumpMs = atoi(v);
    wavs[0] = MakeWav(441);
    wavs[1] = MakeWav(2205);
    wavs[2] = MakeWav(8820);
    procFreed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hostUnloaded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE watchdog = dumpMs > 0 ? CreateThread(nullptr, 0, WatchdogMain, nullptr, 0, nullptr) : nullptr;

    Rng r(GetTickCount() ^ GetCurrentProcessId());
    if (const char *v = getenv("KIV_STRESS_SEED"))
        r = Rng((unsigned)atoi(v));
    printf("seed %u\n", r.state);
    LONGLONG end = Now() + (LONGLONG)(seconds * frequency.QuadPart);
    int rounds = 0, keptLoaded = 0, unloadsAfterFree = 0, unloadsWithoutFree = 0, unloadsFromProc = 0, hangs = 0;
    while (Now() < end) {
        if (!Load()) {
            printf("bass.dll not loaded\n");
            return 2;
        }
        for (auto &c : channels)
            c = 0;
        if (!CALL(Init, PickDevice(r), 44100, 0, nullptr, nullptr)) {
            // Left running by a host before that unloaded it without BASS_Free.
            CALL(Free);
            CALL(Init, PickDevice(r), 44100, 0, nullptr, nullptr);
        }
        std::vector<Worker> ws((size_t)threads);
        LONGLONG until = Now() + (LONGLONG)((0.2 + r.Below(1800) / 1000.0) * frequency.QuadPart);
        for (Worker &w : ws) {
            w.seed = r.Next();
            w.until = until;
            w.thread = CreateThread(nullptr, 0, WorkerMain, &w, 0, nullptr);
        }
        for (Worker &w : ws) {
            if (WaitForSingleObject(w.thread, 30000) != WAIT_OBJECT_0) {
                hangs++;
                DumpThreads("a worker did not finish within 30 s");
                printf("hang\n");
                fflush(stdout);
                TerminateProcess(GetCurrentProcess(), 4);
            }
            CloseHandle(w.thread);
        }
        switch (r.Below(3)) {
        case 0:
            CALL(Free);
            FreeLibrary(library);
            unloadsAfterFree++;
            break;
        case 1:
            // No BASS_Free: the library's threads keep it loaded, and what plays plays on.
            FreeLibrary(library);
            if (GetModuleHandleW(L"bass.dll"))
                keptLoaded++;
            unloadsWithoutFree++;
            break;
        default: {
            CALL(Init, PickDevice(r), 44100, 0, nullptr, nullptr);  // fails harmlessly when running
            const std::vector<unsigned char> &w = wavs[0];
            DWORD h = CALL(StreamCreateFile, TRUE, w.data(), 0, (DWORD)w.size(), kAutoFree);
            if (h && CALL(ChannelSetSync, h, 2 | kOnce, 0ULL, FreeAndLetHostUnload, 0) &&
                CALL(ChannelPlay, h, TRUE) && WaitForSingleObject(procFreed, 10000) == WAIT_OBJECT_0) {
                FreeLibrary(library);
                SetEvent(hostUnloaded);
                unloadsFromProc++;
            } else {
                CALL(Free);
                FreeLibrary(library);
                unloadsAfterFree++;
            }
            break;
        }
        }
        rounds++;
    }
    watchdogQuit = true;
    if (watchdog) {
        WaitForSingleObject(watchdog, 5000);
        CloseHandle(watchdog);
    }
    // What a host left running is taken down by a last load, Free and unload.
    if (Load()) {
        CALL(Free);
        FreeLibrary(library);
    }
    printf("stress: %.0f s, %d threads, devices %s: %d rounds, %llu calls, longest %s %.3f s, calls over %.0f s: %d, "
           "crashes: 0, hangs: %d; unloads after BASS_Free %d, without it %d (library kept loaded %d), right after "
           "a procedure's BASS_Free %d\n",
           seconds, threads, deviceList, rounds, calls.load(), longestName.load(),
           (double)longest.load() / frequency.QuadPart, kLongCall, longCalls.load(), hangs, unloadsAfterFree,
           unloadsWithoutFree, keptLoaded, unloadsFromProc);
    fflush(stdout);
    return longCalls.load() == 0 && hangs == 0 ? 0 : 1;
}
