// Seek bench. 1) Through bass.dll on the output device: the time from BASS_ChannelSetPosition to
// the first sample after the target being heard (the position moving past it), for WAV, MP3 and
// Ogg, the WAV figure being the floor the others are given against. 2) In the decoder itself:
// the first seek to the middle and to 90 % of an hour-long VBR MP3 without a Xing table (the index of its
// frames is built then) and with one, and a second seek in each (the index is kept); a seek far
// into half an hour of AAC through Media Foundation, against decoding there from the start.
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

// A fresh decoder's first seek to `target` (a frame), then a second one to a third of it.
double DecoderSeeks(const std::wstring &path, const char *what, uint64_t target)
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
    bool ok = d->Seek(target);
    double first = Milliseconds() - t0;
    float buf[4096 * 2];
    d->Read(buf, 1024);
    t0 = Milliseconds();
    ok = d->Seek(target / 3) && ok;
    double second = Milliseconds() - t0;
    int64_t after = d->Length(&exact);
    printf("%-34s to %3.0f min: first seek %7.1f ms, second %5.1f ms; length %lld frames before, %lld after (%s)%s\n",
           what, target / 44100.0 / 60, first, second, (long long)before, (long long)after,
           exact ? "exact" : "estimate", ok ? "" : " FAILED");
    delete d;
    delete src;
    return first;
}

// The exact length of a file whose header gives it, in frames; 0 when it does not open.
uint64_t ExactLength(const std::wstring &path)
{
    FileSource *src = FileSource::Open(path.c_str(), true, 0, 0);
    Decoder *d = src ? OpenDecoder(*src, path.c_str()) : nullptr;
    bool exact = false;
    int64_t n = d ? d->Length(&exact) : -1;
    delete d;
    delete src;
    return exact && n > 0 ? (uint64_t)n : 0;
}

// A seek far into a long file through Media Foundation: the jump and the decode forward from a
// second before, against decoding from the start and dropping (what the decoder did before),
// each on a fresh decoder, checked to give the same frame count after the target.
void MediaFoundationSeeks(const std::wstring &path, const char *what)
{
    double times[2] = {-1, -1};
    int64_t rest[2] = {0, 0};
    for (int fromStart = 0; fromStart < 2; fromStart++) {
        FileSource *src = FileSource::Open(path.c_str(), true, 0, 0);
        Decoder *d = src ? OpenDecoder(*src, path.c_str()) : nullptr;
        bool exact;
        int64_t length = d ? d->Length(&exact) : -1;
        if (length <= 0) {
            printf("%-34s cannot open\n", what);
            delete d;
            delete src;
            return;
        }
        uint64_t target = (uint64_t)length / 10 * 9;
        double t0 = Milliseconds();
        bool ok = fromStart ? d->Decoder::Seek(target) : d->Seek(target);
        times[fromStart] = ok ? Milliseconds() - t0 : -1;
        static float buf[4096 * 32];
        int n;
        while ((n = d->Read(buf, 4096)) > 0)
            rest[fromStart] += n;
        delete d;
        delete src;
    }
    printf("%-34s seek to 90 %%: %8.1f ms by a jump, %8.1f ms decoding from the start (%.3f x); "
           "%lld and %lld frames after it\n",
           what, times[0], times[1], times[1] > 0 ? times[0] / times[1] : 0.0, (long long)rest[0], (long long)rest[1]);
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
    printf("decoder seeks to the middle and to 90 %%, then to a third of that (an MP3's index of\n"
           "frames is built as far as the first seek needs, then kept):\n");
    // Both files hold the same sound; the one with a table tells its length at once.
    uint64_t frames = ExactLength(dir + L"hour_vbr_xing.mp3");
    for (int tenths = 5; tenths <= 9; tenths += 4) {
        uint64_t target = frames / 10 * tenths;
        double with = DecoderSeeks(dir + L"hour_vbr_xing.mp3", "60-min VBR MP3 with a Xing table", target);
        double without = DecoderSeeks(dir + L"hour_vbr_noxing.mp3", "60-min VBR MP3 without a table", target);
        if (with > 0 && without > 0)
            printf("  first seek without a table: %.2f x the one with a table\n", without / with);
    }
    MediaFoundationSeeks(dir + L"half_hour.m4a", "30-min AAC in MP4");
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
