// Seek bench. 1) Through bass.dll on the output device: the time from BASS_ChannelSetPosition to
// the first sample after the target being heard (the position moving past it), for WAV, MP3 and
// Ogg, the WAV figure being the floor the others are given against. 2) In the decoder itself:
// the first seek to the middle of an hour-long VBR MP3 without a Xing table (the index of its
// frames is built then) and with one, and a second seek in each (the index is kept).
//   seek_bench.exe FOLDER   (run.sh makes the files)
#include "BenchClock.h"
#include "io/FileSource.h"
#include "decode/Decoder.h"
#include "decode/OpenDecoder.h"
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string>

namespace {

typedef unsigned long long QWORD;
struct Bass {
    HMODULE dll;
    BOOL(WINAPI *Init)(int, DWORD, DWORD, HWND, const GUID *);
    DWORD(WINAPI *Create)(BOOL, const void *, DWORD, DWORD, DWORD);
    BOOL(WINAPI *Free)(DWORD);
    BOOL(WINAPI *Play)(DWORD, BOOL);
    QWORD(WINAPI *GetPosition)(DWORD, DWORD);
    QWORD(WINAPI *GetLength)(DWORD, DWORD);
    BOOL(WINAPI *SetPosition)(DWORD, QWORD, DWORD);
    bool Load()
    {
        dll = LoadLibraryW(L"bass.dll");
        if (!dll)
            return false;
        Init = (decltype(Init))(void *)GetProcAddress(dll, "BASS_Init");
        Create = (decltype(Create))(void *)GetProcAddress(dll, "BASS_StreamCreateFile");
        Free = (decltype(Free))(void *)GetProcAddress(dll, "BASS_StreamFree");
        Play = (decltype(Play))(void *)GetProcAddress(dll, "BASS_ChannelPlay");
        GetPosition = (decltype(GetPosition))(void *)GetProcAddress(dll, "BASS_ChannelGetPosition");
        GetLength = (decltype(GetLength))(void *)GetProcAddress(dll, "BASS_ChannelGetLength");
        SetPosition = (decltype(SetPosition))(void *)GetProcAddress(dll, "BASS_ChannelSetPosition");
        return Init && Create && Free && Play && GetPosition && GetLength && SetPosition;
    }
} bass;

// Median of the times from a seek to the first sample after it being heard, over several seeks.
double HeardAfterSeek(const std::wstring &path)
{
    DWORD h = bass.Create(FALSE, path.c_str(), 0, 0, 0x80000000);
    if (!h)
        return -1;
    QWORD length = bass.GetLength(h, 0);
    bass.Play(h, TRUE);
    Sleep(500);
    double times[9];
    int n = 0;
    for (int i = 0; i < 9; i++) {
        QWORD target = length / 10 * (i + 1) / 4 * 4;
        double t0 = Milliseconds();
        if (!bass.SetPosition(h, target, 0))
            continue;
        while (bass.GetPosition(h, 0) <= target && Milliseconds() - t0 < 5000)
            Sleep(0);
        times[n++] = Milliseconds() - t0;
        Sleep(200);
    }
    bass.Free(h);
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && times[j] < times[j - 1]; j--) {
            double t = times[j];
            times[j] = times[j - 1];
            times[j - 1] = t;
        }
    return n ? times[n / 2] : -1;
}

double DecoderSeeks(const std::wstring &path, const char *what)
{
    FileSource *src = FileSource::Open(path.c_str(), true, 0, 0);
    Decoder *d = src ? OpenDecoder(*src, path.c_str()) : nullptr;
    if (!d) {
        printf("%-34s cannot open\n", what);
        delete src;
        return -1;
    }
    bool exact;
    int64_t before = d->Length(&exact);
    double t0 = Milliseconds();
    bool ok = d->Seek((uint64_t)before / 2);
    double first = Milliseconds() - t0;
    float buf[4096 * 2];
    d->Read(buf, 1024);
    t0 = Milliseconds();
    ok = d->Seek((uint64_t)before / 3) && ok;
    double second = Milliseconds() - t0;
    int64_t after = d->Length(&exact);
    printf("%-34s first seek %8.1f ms, second %6.1f ms; length %lld frames before, %lld after (%s)%s\n", what,
           first, second, (long long)before, (long long)after, exact ? "exact" : "estimate", ok ? "" : " FAILED");
    delete d;
    delete src;
    return first;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        printf("usage: seek_bench FOLDER\n");
        return 2;
    }
    std::wstring dir = argv[1];
    dir += L"\\";
    // Fresh decoders: the index a stream builds in the background while it plays is not there yet.
    printf("decoder seeks to the middle, then to a third (an MP3's index of frames is built as far\n"
           "as the first seek needs, then kept):\n");
    double with = DecoderSeeks(dir + L"hour_vbr_xing.mp3", "60-min VBR MP3 with a Xing table");
    double without = DecoderSeeks(dir + L"hour_vbr_noxing.mp3", "60-min VBR MP3 without a table");
    if (with > 0 && without > 0)
        printf("  first seek without a table: %.2f x the one with a table\n", without / with);
    if (!bass.Load() || !bass.Init(-1, 44100, 0, nullptr, nullptr)) {
        printf("bass.dll with the position exports did not start\n");
        return 1;
    }
    printf("from the seek call to the first sample after the target heard (median of 9):\n");
    double wav = HeardAfterSeek(dir + L"tone.wav");
    const wchar_t *names[] = {L"tone.wav", L"tone.mp3", L"tone.ogg", L"hour_vbr_noxing.mp3"};
    for (const wchar_t *name : names) {
        double t = name == names[0] ? wav : HeardAfterSeek(dir + name);
        printf("  %-22ls %7.1f ms  (%.2f x WAV)\n", name, t, wav > 0 ? t / wav : 0.0);
    }
    return 0;
}
