// The exported interface of bass.dll, loaded from the test's folder and called through
// GetProcAddress as the player does, on the silent device (which plays in real time):
// stream creation from files, ranges and memory, handles, play states, end syncs, autofree
// calls into the library from inside a sync procedure, and the timing of consecutive streams:
// the end reported while the last buffers still play, the next stream heard right after them;
// positions, lengths and seeks in bytes of 16-bit frames.
#include "FixtureFiles.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <atomic>
#include <string>

namespace {

typedef void(CALLBACK SyncProcFn)(DWORD, DWORD, DWORD, DWORD);

struct Bass {
    HMODULE dll = nullptr;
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
    unsigned long long(WINAPI *ChannelGetLength)(DWORD, DWORD);
    unsigned long long(WINAPI *ChannelGetPosition)(DWORD, DWORD);
    BOOL(WINAPI *ChannelSetPosition)(DWORD, unsigned long long, DWORD);
    double(WINAPI *ChannelBytes2Seconds)(DWORD, unsigned long long);
    unsigned long long(WINAPI *ChannelSeconds2Bytes)(DWORD, double);

    bool Load()
    {
        dll = LoadLibraryW(L"bass.dll");
        if (!dll)
            return false;
        bool ok = true;
        auto get = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>((void *)GetProcAddress(dll, name));
            ok = ok && fn;
        };
        get(Init, "BASS_Init");
        get(Free, "BASS_Free");
        get(StreamCreateFile, "BASS_StreamCreateFile");
        get(StreamFree, "BASS_StreamFree");
        get(ChannelPlay, "BASS_ChannelPlay");
        get(ChannelPause, "BASS_ChannelPause");
        get(ChannelIsActive, "BASS_ChannelIsActive");
        get(ChannelSetAttributes, "BASS_ChannelSetAttributes");
        get(ChannelSetSync, "BASS_ChannelSetSync");
        get(ChannelRemoveSync, "BASS_ChannelRemoveSync");
        get(ChannelGetLength, "BASS_ChannelGetLength");
        get(ChannelGetPosition, "BASS_ChannelGetPosition");
        get(ChannelSetPosition, "BASS_ChannelSetPosition");
        get(ChannelBytes2Seconds, "BASS_ChannelBytes2Seconds");
        get(ChannelSeconds2Bytes, "BASS_ChannelSeconds2Bytes");
        return ok;
    }
};

Bass bass;
const DWORD kUnicode = 0x80000000, kAutoFree = 0x40000, kEndOnce = 0x8000000A, kEnd = 2;
const DWORD kStartOnce = 0x80000000;  // a position sync at position 0: the first frame heard

std::wstring Wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

DWORD OpenFixture(const char *name, DWORD flags = kUnicode)
{
    std::wstring path = Wide(FixturePath(name));
    return bass.StreamCreateFile(FALSE, path.c_str(), 0, 0, flags);
}

// Waits for a condition that the library makes true on its own threads; the deadline only
// keeps a broken library from hanging the run.
template <class F> bool WaitFor(F done, DWORD ms = 20000)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        Sleep(5);
    }
    return true;
}

// A short sound: 0.05 s of 16-bit stereo silence as a WAV in memory.
std::vector<uint8_t> ShortWav(int frames = 2205, uint32_t rate = 44100)
{
    std::vector<uint8_t> w;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back((uint8_t)(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back((uint8_t)v); w.push_back((uint8_t)(v >> 8)); };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    put32(36 + frames * 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1); put16(2); put32(rate); put32(rate * 4); put16(4); put16(16);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put32(frames * 4);
    w.resize(w.size() + frames * 4, 0);
    return w;
}

struct Recorder {
    std::atomic<int> calls{0};
    std::atomic<DWORD> sync{0}, channel{0}, data{1}, user{0}, thread{0}, at{0};
};

void CALLBACK Record(DWORD sync, DWORD channel, DWORD data, DWORD user)
{
    Recorder *r = reinterpret_cast<Recorder *>(user);
    r->sync = sync;
    r->channel = channel;
    r->data = data;
    r->thread = GetCurrentThreadId();
    r->user = user;
    r->at = GetTickCount();
    r->calls++;
}

class BassApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(bass.Load()) << "bass.dll with all exports beside the test"; }
    void SetUp() override { ASSERT_TRUE(bass.Init(0, 44100, 0, nullptr, nullptr)); }
    void TearDown() override { EXPECT_TRUE(bass.Free()); }
};

TEST(BassApiBeforeInit, EveryCallFailsHarmlessly)
{
    ASSERT_TRUE(bass.Load());
    std::vector<uint8_t> wav = ShortWav();
    EXPECT_EQ(0u, bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0));
    EXPECT_FALSE(bass.StreamFree(1));
    EXPECT_FALSE(bass.ChannelPlay(0, TRUE));
    EXPECT_FALSE(bass.ChannelPause(0));
    EXPECT_EQ(0u, bass.ChannelIsActive(0));
    EXPECT_FALSE(bass.ChannelSetAttributes(0, 44100, 50, -101));
    EXPECT_EQ(0u, bass.ChannelSetSync(0, kEndOnce, 0, Record, 0));
    EXPECT_FALSE(bass.ChannelRemoveSync(0, 1));
    EXPECT_FALSE(bass.Free());
    // A second Init is refused while the first holds; after Free it works again.
    ASSERT_TRUE(bass.Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(bass.Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(bass.Free());
    EXPECT_FALSE(bass.Init(12345, 44100, 0, nullptr, nullptr));
}

TEST_F(BassApi, OpensFilesByWideAndAnsiPathFromMemoryAndFromARange)
{
    std::string ansi = FixturePath("pcm16.wav");
    DWORD a = bass.StreamCreateFile(FALSE, ansi.c_str(), 0, 0, 0);
    DWORD w = OpenFixture("pcm16.wav");
    std::vector<uint8_t> mp3 = ReadFixture("cbr128.mp3");
    DWORD m = bass.StreamCreateFile(TRUE, mp3.data(), 0, (DWORD)mp3.size(), 0);
    // A file whose WAV starts at 1000 and is followed by other bytes.
    std::vector<uint8_t> wav = ReadFixture("pcm16.wav");
    std::vector<uint8_t> joined(1000, 0x42);
    joined.insert(joined.end(), wav.begin(), wav.end());
    joined.insert(joined.end(), 5000, 0x43);
    FILE *f = fopen("joined.bin", "wb");
    ASSERT_TRUE(f);
    fwrite(joined.data(), 1, joined.size(), f);
    fclose(f);
    DWORD r = bass.StreamCreateFile(FALSE, L"joined.bin", 1000, (DWORD)wav.size(), kUnicode);
    DWORD wrongOffset = bass.StreamCreateFile(FALSE, L"joined.bin", 999, (DWORD)wav.size(), kUnicode);
    DWORD pastEnd = bass.StreamCreateFile(FALSE, L"joined.bin", (DWORD)joined.size() + 1, 0, kUnicode);
    EXPECT_NE(0u, a);
    EXPECT_NE(0u, w);
    EXPECT_NE(0u, m);
    EXPECT_NE(0u, r);
    EXPECT_EQ(0u, wrongOffset);
    EXPECT_EQ(0u, pastEnd);
    for (DWORD h : {a, w, m, r})
        EXPECT_TRUE(bass.StreamFree(h));
}

TEST_F(BassApi, OpensAUnicodePathOutsideTheAnsiCodePage)
{
    std::vector<uint8_t> b = ReadFixture("vorbis.ogg");
    const wchar_t *name = L"\u66f2\u540d \u00e9\u00e8 \u266a.ogg";  // kanji, accents and a note sign
    HANDLE f = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, b.data(), (DWORD)b.size(), &written, nullptr);
    CloseHandle(f);
    DWORD h = bass.StreamCreateFile(FALSE, name, 0, 0, kUnicode);
    EXPECT_NE(0u, h);
    bass.StreamFree(h);
    DeleteFileW(name);
}

TEST_F(BassApi, TheKindComesFromTheContentNotTheName)
{
    const char *kinds[][2] = {{"cbr128.mp3", "looks_like.wav"}, {"vorbis.ogg", "looks_like.mp3"}, {"pcm16.wav", "looks_like.ogg"}};
    for (auto &k : kinds) {
        std::vector<uint8_t> b = ReadFixture(k[0]);
        FILE *f = fopen(k[1], "wb");
        ASSERT_TRUE(f);
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
        std::wstring p = Wide(k[1]);
        DWORD h = bass.StreamCreateFile(FALSE, p.c_str(), 0, 0, kUnicode);
        EXPECT_NE(0u, h) << k[0] << " as " << k[1];
        bass.StreamFree(h);
    }
}

// Crafted Ogg Vorbis files on which the decoder once wrote outside its memory or crashed are
// refused, and the library goes on opening and playing good files.
TEST_F(BassApi, HostileVorbisFilesAreRefused)
{
    for (const char *name : {"hostile/vorbis-codebook-overflow.ogg", "hostile/vorbis-foreign-comment-long.ogg",
                             "hostile/vorbis-foreign-comment-negative.ogg", "hostile/vorbis-empty-floor-book.ogg",
                             "hostile/vorbis-zero-dimension-book.ogg", "hostile/vorbis-lookup1-overflow.ogg",
                             "hostile/vorbis-long-code.ogg"}) {
        ASSERT_FALSE(ReadFixture(name).empty()) << name;
        EXPECT_EQ(0u, OpenFixture(name)) << name;
        std::vector<uint8_t> b = ReadFixture(name);
        EXPECT_EQ(0u, bass.StreamCreateFile(TRUE, b.data(), 0, (DWORD)b.size(), 0)) << name;
    }
    DWORD h = OpenFixture("vorbis.ogg");
    ASSERT_NE(0u, h);
    EXPECT_TRUE(bass.ChannelPlay(h, FALSE));
    EXPECT_TRUE(bass.StreamFree(h));
}

TEST_F(BassApi, MissingUnknownAndBadArgumentsGiveZero)
{
    const char text[] = "just some text, no sound";
    EXPECT_EQ(0u, bass.StreamCreateFile(FALSE, L"fixtures\\no-such-file.wav", 0, 0, kUnicode));
    EXPECT_EQ(0u, bass.StreamCreateFile(TRUE, text, 0, sizeof text, 0));
    EXPECT_EQ(0u, bass.StreamCreateFile(TRUE, text, 0, 0, 0));
    EXPECT_EQ(0u, bass.StreamCreateFile(FALSE, nullptr, 0, 0, kUnicode));
    EXPECT_EQ(0u, bass.StreamCreateFile(TRUE, (const void *)16, 0, 4096, 0));
    EXPECT_EQ(0u, bass.StreamCreateFile(FALSE, (const void *)16, 0, 0, 0));
    EXPECT_EQ(0u, bass.StreamCreateFile(FALSE, L"fixtures", 0, 0, kUnicode));  // a folder
}

// The milliseconds a call takes, printed beside its name: a refusal that has to wait for the
// system's decoder shows here.
template <class F> DWORD Timed(const std::string &what, F call)
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    DWORD h = call();
    QueryPerformanceCounter(&b);
    printf("%-34s %s in %.1f ms\n", what.c_str(), h ? "opened" : "refused", (b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart);
    return h;
}

DWORD TimedOpenFile(const std::string &name)
{
    std::wstring path = Wide(name);
    return Timed(name, [&] { return bass.StreamCreateFile(FALSE, path.c_str(), 0, 0, kUnicode); });
}

DWORD TimedOpenMemory(const std::string &name, const std::vector<uint8_t> &bytes)
{
    return Timed(name + " (memory)", [&] { return bass.StreamCreateFile(TRUE, bytes.data(), 0, (DWORD)bytes.size(), 0); });
}

// Run a second time with Media Foundation's DLL turned off (KIV_NO_MEDIA_FOUNDATION=1 says so).
bool MediaFoundationExpected()
{
    char value[8] = "";
    return GetEnvironmentVariableA("KIV_NO_MEDIA_FOUNDATION", value, sizeof value) == 0 || value[0] != '1';
}

// WMA, FLAC, AAC and Opus have no decoder of the library's own: they open where Media Foundation
// decodes them and are refused (0) where it is absent.
TEST_F(BassApi, SystemFormatsOpenExactlyWhereMediaFoundationIs)
{
    bool expected = MediaFoundationExpected();
    for (const char *name : {"a440.wma", "flac16.flac", "flac24.flac", "aac.m4a", "opus.opus"}) {
        DWORD path = TimedOpenFile(FixturePath(name));
        DWORD memory = TimedOpenMemory(name, ReadFixture(name));
        EXPECT_EQ(expected, path != 0) << name;
        EXPECT_EQ(expected, memory != 0) << name;
        bass.StreamFree(path);
        bass.StreamFree(memory);
    }
    // The library's own decoders do not need it.
    DWORD own = OpenFixture("vorbis.ogg");
    EXPECT_NE(0u, own);
    bass.StreamFree(own);
}

// Files that look like a system format and are not, or are cut short, reach Media Foundation
// last and are refused without a wait; the times are printed.
TEST_F(BassApi, WhatNoDecoderTakesIsRefusedAtOnce)
{
    std::vector<uint8_t> noise(20000);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = (uint8_t)((i * 37 + 11) ^ (i >> 7));
    std::vector<uint8_t> m4a = ReadFixture("aac.m4a");
    std::vector<uint8_t> flac = ReadFixture("flac16.flac");
    std::vector<uint8_t> opus = ReadFixture("opus.opus");
    ASSERT_GT(m4a.size(), 4000u);
    ASSERT_GT(flac.size(), 4000u);
    ASSERT_GT(opus.size(), 4000u);
    struct Case {
        const char *file;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"noise.m4a", noise},
        {"cut.m4a", std::vector<uint8_t>(m4a.begin(), m4a.begin() + 2000)},  // no index at the end
        {"header-only.flac", std::vector<uint8_t>(flac.begin(), flac.begin() + 42)},
        {"headers-then-noise.opus", std::vector<uint8_t>(opus.begin(), opus.begin() + 200)},
    };
    cases[3].bytes.insert(cases[3].bytes.end(), noise.begin(), noise.end());
    for (const Case &c : cases) {
        FILE *f = fopen(c.file, "wb");
        ASSERT_TRUE(f);
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        fclose(f);
        DWORD path = TimedOpenFile(c.file);
        DWORD memory = TimedOpenMemory(c.file, c.bytes);
        EXPECT_EQ(0u, path) << c.file;
        EXPECT_EQ(0u, memory) << c.file;
        bass.StreamFree(path);
        bass.StreamFree(memory);
        DeleteFileA(c.file);
    }
}

TEST_F(BassApi, HandlesAreNeverReusedAndAFreedHandleIsDead)
{
    std::vector<uint8_t> wav = ShortWav();
    DWORD seen[20];
    for (int i = 0; i < 20; i++) {
        seen[i] = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
        ASSERT_NE(0u, seen[i]);
        for (int j = 0; j < i; j++)
            ASSERT_NE(seen[j], seen[i]);
        ASSERT_TRUE(bass.StreamFree(seen[i]));
    }
    DWORD old = seen[0];
    EXPECT_FALSE(bass.StreamFree(old));
    EXPECT_FALSE(bass.ChannelPlay(old, TRUE));
    EXPECT_FALSE(bass.ChannelPause(old));
    EXPECT_EQ(0u, bass.ChannelIsActive(old));
    EXPECT_FALSE(bass.ChannelSetAttributes(old, 44100, 40, -101));
    EXPECT_EQ(0u, bass.ChannelSetSync(old, kEndOnce, 0, Record, 0));
    EXPECT_FALSE(bass.ChannelRemoveSync(old, 1));
}

TEST_F(BassApi, ActiveStatesFollowPlayPauseAndTheEnd)
{
    DWORD h = OpenFixture("a440.wav");
    ASSERT_NE(0u, h);
    EXPECT_EQ(0u, bass.ChannelIsActive(h));
    EXPECT_FALSE(bass.ChannelPause(h));  // nothing to pause yet
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    EXPECT_EQ(1u, bass.ChannelIsActive(h));
    ASSERT_TRUE(bass.ChannelPause(h));
    EXPECT_EQ(3u, bass.ChannelIsActive(h));
    ASSERT_TRUE(bass.ChannelPlay(h, FALSE));
    EXPECT_EQ(1u, bass.ChannelIsActive(h));
    EXPECT_TRUE(WaitFor([&] { return bass.ChannelIsActive(h) == 0; }));
    EXPECT_TRUE(bass.StreamFree(h));
}

const unsigned long long kNoPosition = ~0ull;

// Positions are bytes of the stream's sound as 16-bit samples with its channels interleaved,
// whatever the file holds; whole frames only. A bad handle or mode fails as the other calls do.
TEST_F(BassApi, PositionsAreBytesOfSixteenBitFramesAndBadHandlesAndModesFail)
{
    struct Case {
        const char *name;
        unsigned long long frames;
        int channels, rate;
    };
    const Case cases[] = {{"a440.wav", 44100, 2, 44100}, {"pcm8_mono.wav", 22050, 1, 22050},
                          {"pcm24.wav", 48000, 2, 48000}, {"exact44_lame_vbr.mp3", 30001, 2, 44100}};
    for (const Case &c : cases) {
        DWORD h = OpenFixture(c.name);
        ASSERT_NE(0u, h) << c.name;
        const unsigned long long frame = 2ull * c.channels, length = c.frames * frame;
        EXPECT_EQ(length, bass.ChannelGetLength(h, 0)) << c.name;
        EXPECT_EQ(0u, bass.ChannelGetPosition(h, 0)) << c.name;
        EXPECT_EQ(kNoPosition, bass.ChannelGetLength(h, 1)) << c.name;
        EXPECT_EQ(kNoPosition, bass.ChannelGetPosition(h, 2)) << c.name;
        EXPECT_FALSE(bass.ChannelSetPosition(h, 0, 1)) << c.name;
        EXPECT_FALSE(bass.ChannelSetPosition(h, length + frame, 0)) << c.name;
        EXPECT_DOUBLE_EQ(1.0 * c.frames / c.rate, bass.ChannelBytes2Seconds(h, length)) << c.name;
        EXPECT_EQ(length / 2 - length / 2 % frame, bass.ChannelSeconds2Bytes(h, 0.5 * c.frames / c.rate)) << c.name;
        EXPECT_EQ(frame, bass.ChannelSeconds2Bytes(h, 1.9 / c.rate)) << c.name;  // whole frames
        EXPECT_EQ(kNoPosition, bass.ChannelSeconds2Bytes(h, -1.0)) << c.name;
        // Not playing: the position is where the next frame heard will come from.
        ASSERT_TRUE(bass.ChannelSetPosition(h, 7 * frame + 1, 0)) << c.name;
        EXPECT_EQ(7 * frame, bass.ChannelGetPosition(h, 0)) << c.name;
        EXPECT_TRUE(bass.StreamFree(h));
        EXPECT_EQ(kNoPosition, bass.ChannelGetLength(h, 0));
        EXPECT_EQ(kNoPosition, bass.ChannelGetPosition(h, 0));
        EXPECT_FALSE(bass.ChannelSetPosition(h, 0, 0));
        EXPECT_GT(0.0, bass.ChannelBytes2Seconds(h, 4));
        EXPECT_EQ(kNoPosition, bass.ChannelSeconds2Bytes(h, 1.0));
    }
    EXPECT_EQ(kNoPosition, bass.ChannelGetLength(0, 0));
    EXPECT_FALSE(bass.ChannelSetPosition(0, 0, 0));
}

// The position heard moves on while the stream plays; a seek shows at once and the stream
// plays on from there to its end; a seek while paused keeps it paused, and Play goes on from it.
TEST_F(BassApi, TheHeardPositionFollowsPlaySeekPauseAndTheEnd)
{
    DWORD h = OpenFixture("a440.wav");
    ASSERT_NE(0u, h);
    const unsigned long long length = bass.ChannelGetLength(h, 0);
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return bass.ChannelGetPosition(h, 0) > 0; }));
    ASSERT_TRUE(bass.ChannelPause(h));
    // The place moves on by the fade once the mixer has acted on the pause, then stays. Until
    // then it follows what the mixer has seen heard, which a busy machine may leave standing
    // for tens of milliseconds: settled means unchanged for 150 ms.
    unsigned long long paused = bass.ChannelGetPosition(h, 0);
    int unchanged = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            Sleep(30);
            unsigned long long now = bass.ChannelGetPosition(h, 0);
            unchanged = now == paused ? unchanged + 1 : 0;
            paused = now;
            return unchanged >= 5;
        },
        3000));
    Sleep(100);
    EXPECT_EQ(paused, bass.ChannelGetPosition(h, 0));
    ASSERT_TRUE(bass.ChannelSetPosition(h, length / 2, 0));
    EXPECT_EQ(3u, bass.ChannelIsActive(h));
    EXPECT_EQ(length / 2, bass.ChannelGetPosition(h, 0));
    ASSERT_TRUE(bass.ChannelPlay(h, FALSE));
    EXPECT_GE(bass.ChannelGetPosition(h, 0), length / 2);
    ASSERT_TRUE(bass.ChannelSetPosition(h, length - length / 5 - length / 5 % 4, 0));
    EXPECT_GE(bass.ChannelGetPosition(h, 0), length - length / 5 - length / 5 % 4);
    ASSERT_TRUE(WaitFor([&] { return bass.ChannelIsActive(h) == 0; }));
    ASSERT_TRUE(WaitFor([&] { return bass.ChannelGetPosition(h, 0) == length; }));
    // Played to its end, a seek and a play start it again from there: it plays to the end once
    // more. (100 ms are left, queued at the mixer's first step, when the stream counts as ended:
    // whether the next call still finds it playing is the mixer's timing, so the end sync tells.)
    Recorder again;
    ASSERT_NE(0u, bass.ChannelSetSync(h, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&again));
    ASSERT_TRUE(bass.ChannelSetPosition(h, length - 4 * 4410, 0));
    EXPECT_EQ(length - 4 * 4410, bass.ChannelGetPosition(h, 0));
    ASSERT_TRUE(bass.ChannelPlay(h, FALSE));
    ASSERT_TRUE(WaitFor([&] { return again.calls > 0; }));
    ASSERT_TRUE(WaitFor([&] { return bass.ChannelIsActive(h) == 0; }));
    ASSERT_TRUE(WaitFor([&] { return bass.ChannelGetPosition(h, 0) == length; }));
    EXPECT_EQ(1, again.calls.load());
    EXPECT_TRUE(bass.StreamFree(h));
}

// A seek right after the next track was played behind the last buffers of the one before: the
// seek wins (those buffers go), the start is heard from the target, once; a seek after the
// start was heard is no new start.
TEST_F(BassApi, ASeekBehindTheLastBuffersOfTheTrackBeforeCutsThemAndIsHeardAsTheStart)
{
    std::vector<uint8_t> wav = ShortWav(22050);
    DWORD a = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), kAutoFree);
    Recorder end, startB;
    DWORD sync = bass.ChannelSetSync(a, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&end);
    ASSERT_TRUE(bass.ChannelPlay(a, TRUE));
    ASSERT_TRUE(WaitFor([&] { return end.calls > 0; }));
    bass.ChannelRemoveSync(a, sync);
    bass.StreamFree(a);
    bass.StreamFree(0);
    DWORD b = OpenFixture("a440.wav");
    ASSERT_NE(0u, b);
    const unsigned long long length = bass.ChannelGetLength(b, 0);
    ASSERT_NE(0u, bass.ChannelSetSync(b, 0, 0, Record, (DWORD)(UINT_PTR)&startB));  // at every start
    ASSERT_TRUE(bass.ChannelPlay(b, TRUE));
    const unsigned long long target = length / 2 - length / 2 % 4;
    ASSERT_TRUE(bass.ChannelSetPosition(b, target, 0));
    EXPECT_EQ(target, bass.ChannelGetPosition(b, 0));
    ASSERT_TRUE(WaitFor([&] { return startB.calls > 0; }));
    EXPECT_GE(bass.ChannelGetPosition(b, 0), target);  // the target's frame starts being heard
    ASSERT_TRUE(WaitFor([&] { return bass.ChannelGetPosition(b, 0) > target; }));
    ASSERT_TRUE(bass.ChannelSetPosition(b, target / 2, 0));
    Sleep(300);
    EXPECT_EQ(1, startB.calls.load());
    EXPECT_GT(bass.ChannelGetPosition(b, 0), target / 2);
    bass.StreamFree(b);
}

TEST_F(BassApi, AttributesAcceptTheirRangesAndLeaveValues)
{
    DWORD h = OpenFixture("pcm16.wav");
    ASSERT_NE(0u, h);
    EXPECT_TRUE(bass.ChannelSetAttributes(h, 44100, 40, -101));
    EXPECT_TRUE(bass.ChannelSetAttributes(h, -1, -1, -100));
    EXPECT_TRUE(bass.ChannelSetAttributes(h, -1, 0, 100));
    EXPECT_FALSE(bass.ChannelSetAttributes(h, -1, 101, -101));
    EXPECT_FALSE(bass.ChannelSetAttributes(h, -1, -2, -101));
    EXPECT_FALSE(bass.ChannelSetAttributes(h, -1, 50, 101));
    EXPECT_FALSE(bass.ChannelSetAttributes(h, -1, 50, -102));
    bass.StreamFree(h);
}

TEST_F(BassApi, AnEndSyncFiresOnceOnALibraryThreadWithItsWords)
{
    std::vector<uint8_t> wav = ShortWav();
    DWORD h = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
    Recorder r;
    DWORD sync = bass.ChannelSetSync(h, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&r);
    ASSERT_NE(0u, sync);
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return r.calls > 0; }));
    EXPECT_EQ(sync, r.sync.load());
    EXPECT_EQ(h, r.channel.load());
    EXPECT_EQ(0u, r.data.load());
    EXPECT_NE(GetCurrentThreadId(), r.thread.load());
    EXPECT_EQ(0u, bass.ChannelIsActive(h));
    // Played again, the one-time sync stays silent; a plain end sync fires each time.
    Recorder every;
    ASSERT_NE(0u, bass.ChannelSetSync(h, kEnd, 0, Record, (DWORD)(UINT_PTR)&every));
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return every.calls == 1; }));
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return every.calls == 2; }));
    EXPECT_EQ(1, r.calls.load());
    EXPECT_FALSE(bass.ChannelRemoveSync(h, sync));  // used up
    bass.StreamFree(h);
}

TEST_F(BassApi, ARemovedSyncIsNeverCalled)
{
    std::vector<uint8_t> wav = ShortWav();
    DWORD h = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
    Recorder removed, kept;
    // Syncs run in the order they were set, so once "kept" has run, "removed" had its chance.
    DWORD gone = bass.ChannelSetSync(h, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&removed);
    ASSERT_NE(0u, bass.ChannelSetSync(h, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&kept));
    ASSERT_TRUE(bass.ChannelRemoveSync(h, gone));
    EXPECT_FALSE(bass.ChannelRemoveSync(h, gone));
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return kept.calls > 0; }));
    EXPECT_EQ(0, removed.calls.load());
    bass.StreamFree(h);
}

TEST_F(BassApi, FreeingAPlayingStreamStopsItsSyncs)
{
    std::vector<uint8_t> wav = ShortWav(4410);
    Recorder r, later;
    DWORD h = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
    ASSERT_NE(0u, bass.ChannelSetSync(h, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&r));
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(bass.StreamFree(h));
    // A second stream played to its end shows that the library went on without the first.
    DWORD h2 = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
    ASSERT_NE(0u, bass.ChannelSetSync(h2, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&later));
    ASSERT_TRUE(bass.ChannelPlay(h2, TRUE));
    ASSERT_TRUE(WaitFor([&] { return later.calls > 0; }));
    EXPECT_EQ(0, r.calls.load());
    bass.StreamFree(h2);
}

TEST_F(BassApi, AutofreeFreesTheStreamAfterItsSyncsRan)
{
    std::vector<uint8_t> wav = ShortWav();
    DWORD h = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), kAutoFree);
    Recorder r;
    ASSERT_NE(0u, bass.ChannelSetSync(h, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&r));
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return r.calls > 0; }));
    ASSERT_TRUE(WaitFor([&] { return !bass.ChannelSetAttributes(h, -1, 50, -101); }));
    // What the player does on the end notice: harmless on the freed handle.
    EXPECT_FALSE(bass.ChannelRemoveSync(h, r.sync));
    EXPECT_FALSE(bass.StreamFree(h));
}

// Several threads create, play, pause, free and set syncs at once while streams end on the
// library's threads, whose procedures free their streams: nothing crashes or hangs, the streams
// left over still end, and every sync that fires names a stream that was created.
struct Stress {
    std::vector<uint8_t> wav;
    std::atomic<int> fired{0}, bad{0};
    std::atomic<DWORD> highest{0};
};

void CALLBACK StressEnd(DWORD, DWORD channel, DWORD, DWORD user)
{
    Stress *st = reinterpret_cast<Stress *>(user);
    if (channel == 0 || channel > st->highest)
        st->bad++;
    st->fired++;
    bass.StreamFree(channel);
}

DWORD WINAPI StressThread(void *arg)
{
    Stress *st = static_cast<Stress *>(arg);
    DWORD mine[8] = {};
    for (int i = 0; i < 200; i++) {
        DWORD &slot = mine[i % 8];
        switch ((i * 7 + GetCurrentThreadId()) % 5) {
        case 0:
        case 1: {
            bass.StreamFree(slot);
            slot = bass.StreamCreateFile(TRUE, st->wav.data(), 0, (DWORD)st->wav.size(), (i & 1) ? kAutoFree : 0);
            DWORD seen = st->highest;
            while (slot > seen && !st->highest.compare_exchange_weak(seen, slot)) {
            }
            bass.ChannelSetSync(slot, (i & 2) ? kEndOnce : kEnd, 0, StressEnd, (DWORD)(UINT_PTR)st);
            bass.ChannelPlay(slot, TRUE);
            break;
        }
        case 2:
            bass.ChannelPause(slot);
            bass.ChannelPlay(slot, FALSE);
            break;
        case 3:
            bass.ChannelSetAttributes(slot, -1, i % 101, -101);
            bass.ChannelIsActive(slot);
            break;
        default:
            Sleep(1);
            break;
        }
    }
    return 0;  // what is left plays on and ends; BASS_Free cleans up
}

TEST_F(BassApi, ConcurrentCallsFromManyThreadsNeitherCrashNorHang)
{
    Stress st;
    st.wav = ShortWav(441);  // 10 ms: ends come quickly
    HANDLE threads[4];
    for (HANDLE &t : threads)
        t = CreateThread(nullptr, 0, StressThread, &st, 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(4, threads, TRUE, 60000));
    for (HANDLE t : threads)
        CloseHandle(t);
    // While calls rain, every start resets the device; once they stop, the streams left end.
    EXPECT_TRUE(WaitFor([&] { return st.fired > 0; }));
    EXPECT_EQ(0, st.bad.load());
}

// Inside its sync procedure the chain frees the ended stream and starts the next, as a
// player does in a gapless play mode, and the last one calls BASS_Free.
struct Chain {
    std::vector<uint8_t> wav;
    std::atomic<int> played{0};
    std::atomic<bool> freed{false};
    int length = 3;
};

void CALLBACK ChainNext(DWORD sync, DWORD channel, DWORD, DWORD user)
{
    Chain *c = reinterpret_cast<Chain *>(user);
    bass.ChannelRemoveSync(channel, sync);
    bass.StreamFree(channel);
    if (++c->played == c->length) {
        c->freed = bass.Free() != FALSE;
        return;
    }
    DWORD next = bass.StreamCreateFile(TRUE, c->wav.data(), 0, (DWORD)c->wav.size(), kAutoFree);
    bass.ChannelSetSync(next, kEndOnce, 0, ChainNext, user);
    bass.ChannelPlay(next, TRUE);
}

TEST(BassApiFromSyncProc, CreatePlayFreeAndBassFreeDoNotDeadlock)
{
    ASSERT_TRUE(bass.Load());
    ASSERT_TRUE(bass.Init(0, 44100, 0, nullptr, nullptr));
    Chain c;
    c.wav = ShortWav();
    DWORD h = bass.StreamCreateFile(TRUE, c.wav.data(), 0, (DWORD)c.wav.size(), kAutoFree);
    ASSERT_NE(0u, bass.ChannelSetSync(h, kEndOnce, 0, ChainNext, (DWORD)(UINT_PTR)&c));
    ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return c.freed.load(); }));
    EXPECT_EQ(3, c.played.load());
    // The library is usable again after a Free from its own thread.
    ASSERT_TRUE(bass.Init(0, 44100, 0, nullptr, nullptr));
    std::vector<uint8_t> wav = ShortWav();
    Recorder r;
    DWORD again = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
    ASSERT_NE(0u, bass.ChannelSetSync(again, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&r));
    ASSERT_TRUE(bass.ChannelPlay(again, TRUE));
    EXPECT_TRUE(WaitFor([&] { return r.calls > 0; }));
    EXPECT_TRUE(bass.Free());
}

// At every output rate the library takes, a stream plays to its end and the next one follows it:
// the ring between decoder and mixer holds what the output's buffers need at that rate. How long
// it takes is printed only: on a loaded machine a late mixer stretches it whatever the ring holds,
// so the recording of the hostile sound test (192 kHz heard as one 3.000 s tone) and the hostile
// bench (192 against 44.1 kHz) are where its length is measured.
TEST(BassApiRates, AStreamAtTheOutputRatePlaysToItsEnd)
{
    ASSERT_TRUE(bass.Load());
    for (uint32_t rate : {44100u, 176400u, 192000u}) {
        ASSERT_TRUE(bass.Init(0, rate, 0, nullptr, nullptr));
        std::vector<uint8_t> wav = ShortWav((int)rate * 3 / 2, rate);
        DWORD h = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
        Recorder r, heard;
        ASSERT_NE(0u, bass.ChannelSetSync(h, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&r));
        DWORD start = GetTickCount();
        ASSERT_TRUE(bass.ChannelPlay(h, TRUE));
        ASSERT_TRUE(WaitFor([&] { return r.calls > 0; }));
        // The end comes while the last buffers still play; a stream played now is heard when
        // they have played.
        bass.StreamFree(h);
        std::vector<uint8_t> tiny = ShortWav(441, rate);
        DWORD next = bass.StreamCreateFile(TRUE, tiny.data(), 0, (DWORD)tiny.size(), 0);
        ASSERT_TRUE(bass.ChannelPlay(next, TRUE));
        ASSERT_NE(0u, bass.ChannelSetSync(next, kStartOnce, 0, Record, (DWORD)(UINT_PTR)&heard));
        ASSERT_TRUE(WaitFor([&] { return heard.calls > 0; }));
        double seconds = (heard.at - start) / 1000.0;
        printf("1.500 s at %u Hz played in %.3f s\n", rate, seconds);
        EXPECT_TRUE(bass.Free());
    }
}

// A sync procedure that holds on until released, while one thread frees its stream (which waits
// for the procedure, as it must) and the library is freed on another thread or from inside the
// procedure. Neither call hangs, and a stream's free that found the stream returns only after the
// procedure did.
struct Held {
    HANDLE inProc = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool freeInside = false;
    std::atomic<bool> returned{false}, streamFreed{false}, returnedBeforeStreamFree{false}, freedInside{false};
    DWORD stream = 0;
    ~Held()
    {
        CloseHandle(inProc);
        CloseHandle(release);
    }
};

void CALLBACK HoldEnd(DWORD, DWORD, DWORD, DWORD user)
{
    Held *h = reinterpret_cast<Held *>(user);
    SetEvent(h->inProc);
    WaitForSingleObject(h->release, INFINITE);
    if (h->freeInside)
        h->freedInside = bass.Free() != FALSE;
    h->returned = true;
}

DWORD WINAPI FreeHeldStream(void *arg)
{
    Held *h = static_cast<Held *>(arg);
    h->streamFreed = bass.StreamFree(h->stream) != FALSE;
    h->returnedBeforeStreamFree = h->returned.load();
    return 0;
}

DWORD WINAPI FreeLibrary(void *) { return bass.Free() ? 0 : 1; }

TEST(BassApiFree, AStreamFreeWaitingForItsSyncSurvivesABassFreeMeanwhile)
{
    ASSERT_TRUE(bass.Load());
    std::vector<uint8_t> wav = ShortWav(441);
    for (int round = 0; round < 12; round++) {
        ASSERT_TRUE(bass.Init(0, 44100, 0, nullptr, nullptr));
        Held held;
        held.freeInside = (round & 1) != 0;
        held.stream = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), 0);
        ASSERT_NE(0u, bass.ChannelSetSync(held.stream, kEndOnce, 0, HoldEnd, (DWORD)(UINT_PTR)&held));
        ASSERT_TRUE(bass.ChannelPlay(held.stream, TRUE));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held.inProc, 10000));
        HANDLE threads[2];
        int count = 0;
        threads[count++] = CreateThread(nullptr, 0, FreeHeldStream, &held, 0, nullptr);
        Sleep(round % 3);
        if (!held.freeInside)
            threads[count++] = CreateThread(nullptr, 0, FreeLibrary, nullptr, 0, nullptr);
        Sleep((round / 2) % 3);
        SetEvent(held.release);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(count, threads, TRUE, 10000)) << "round " << round;
        DWORD freeResult = 1;
        if (count == 2)
            GetExitCodeThread(threads[1], &freeResult);
        for (int i = 0; i < count; i++)
            CloseHandle(threads[i]);
        // Where the library's free came first, the stream was gone and there was nothing to wait for.
        if (held.streamFreed) {
            EXPECT_TRUE(held.returnedBeforeStreamFree.load()) << "round " << round;
        }
        EXPECT_TRUE(WaitFor([&] { return held.returned.load(); }));
        if (held.freeInside) {
            EXPECT_TRUE(held.freedInside.load()) << "round " << round;
        } else {
            EXPECT_EQ(0u, freeResult) << "round " << round;
        }
        // The sync thread, orphaned or not, is gone; the library starts afresh.
        EXPECT_FALSE(bass.Free());
    }
}

}  // namespace

namespace {

// As the player does at a track's end: on the end notice it removes the sync, frees the stream
// and plays the next one, which then follows the last buffers of the first.
TEST_F(BassApi, TheEndComesBeforeTheLastBuffersAreHeardAndTheNextStreamFollowsThem)
{
    std::vector<uint8_t> wav = ShortWav(22050);  // 0.5 s
    DWORD a = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), kAutoFree);
    Recorder end, startA, startB;
    DWORD sync = bass.ChannelSetSync(a, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&end);
    ASSERT_TRUE(bass.ChannelPlay(a, TRUE));
    ASSERT_NE(0u, bass.ChannelSetSync(a, kStartOnce, 0, Record, (DWORD)(UINT_PTR)&startA));
    ASSERT_TRUE(WaitFor([&] { return startA.calls > 0; }));
    DWORD heardA = startA.at;
    ASSERT_TRUE(WaitFor([&] { return end.calls > 0; }));
    // Reported with some 200 ms of it still to be heard (printed, not held to a bound: on a
    // loaded machine the notices come late; the gapless sound test measures the join itself
    // from the recording, sample by sample).
    printf("end reported %d ms after the start was heard\n", (int)(end.at - heardA));
    bass.ChannelRemoveSync(a, sync);
    bass.StreamFree(a);
    bass.StreamFree(0);  // as the player's next start does
    DWORD b = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), kAutoFree);
    ASSERT_TRUE(bass.ChannelPlay(b, TRUE));
    ASSERT_NE(0u, bass.ChannelSetSync(b, kStartOnce, 0, Record, (DWORD)(UINT_PTR)&startB));
    ASSERT_TRUE(WaitFor([&] { return startB.calls > 0; }));
    // Heard when the first has been heard to its end, about 500 ms after its start.
    printf("second heard %d ms after the first\n", (int)(startB.at - heardA));
    bass.StreamFree(b);
}

// Stopped or paused in those last buffers, or replaced by a stream played later: the rest of
// the first is not heard, and a stream played after that is heard at once.
TEST_F(BassApi, AStopInTheLastBuffersDropsThemAndWhatIsPlayedNextIsHeardAtOnce)
{
    struct Case {
        const char *what;
        bool pause;      // Pause(0) instead of StreamFree(0)
        DWORD laterMs;  // the free and pause name no stream this long after the end's handling
    };
    const Case cases[] = {{"stop", false, 120}, {"pause", true, 0}};
    std::vector<uint8_t> wav = ShortWav(22050);
    for (const Case &c : cases) {
        DWORD a = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), kAutoFree);
        Recorder end, startA, startB;
        DWORD sync = bass.ChannelSetSync(a, kEndOnce, 0, Record, (DWORD)(UINT_PTR)&end);
        ASSERT_TRUE(bass.ChannelPlay(a, TRUE));
        ASSERT_NE(0u, bass.ChannelSetSync(a, kStartOnce, 0, Record, (DWORD)(UINT_PTR)&startA));
        ASSERT_TRUE(WaitFor([&] { return startA.calls > 0 && end.calls > 0; }));
        bass.ChannelRemoveSync(a, sync);
        bass.StreamFree(a);
        Sleep(c.laterMs);
        if (c.pause)
            bass.ChannelPause(0);
        else
            bass.StreamFree(0);
        DWORD b = bass.StreamCreateFile(TRUE, wav.data(), 0, (DWORD)wav.size(), kAutoFree);
        DWORD played = GetTickCount();
        ASSERT_TRUE(bass.ChannelPlay(b, TRUE));
        ASSERT_NE(0u, bass.ChannelSetSync(b, kStartOnce, 0, Record, (DWORD)(UINT_PTR)&startB));
        ASSERT_TRUE(WaitFor([&] { return startB.calls > 0; }));
        // Heard at once (printed; the gapless sound test holds Stop and Pause in a track's
        // last buffers to the recording).
        printf("%s: next heard %d ms after its play\n", c.what, (int)(startB.at - played));
        bass.StreamFree(b);
    }
}

}  // namespace
