// The tags cache file "profile\tags.cache" beside the program, with our own bass.dll reading
// a copy of a tagged fixture: a second opening of the window takes the tags from the cache
// file without reading the track (a tag changed in place, size and write time kept, stays
// as cached; a new write time brings the new text), a file that changes while the module
// runs is read again when the window is shown again; every kind of damaged or foreign cache
// file is ignored, the tags are read from the file and the cache file is written anew; and
// closing the module does not wait for ever on a read that does not come back.
#include <stdio.h>
#include <stdlib.h>
#include <fstream>
#include <iterator>
#include <string>
#include "tests/module/ModuleFixture.h"

namespace {

enum { COLUMN_TITLE = 3, COLUMN_ARTIST, COLUMN_ALBUM, COLUMN_LENGTH };

std::wstring HereAnd(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe, n);
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FILETIME WriteTimeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

void SetWriteTime(const std::wstring& path, FILETIME time) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

// Every "from" in the bytes becomes "to" (of the same length), as an editor that rewrites a
// tag in place would leave it.
void ReplaceInPlace(const std::wstring& path, const std::string& from, const std::string& to) {
    std::string bytes = ReadAll(path);
    int found = 0;
    // In ID3v2 as UTF-16, in ID3v1 as Latin-1.
    for (int wide = 0; wide < 2; ++wide) {
        std::string a, b;
        for (size_t i = 0; i < from.size(); ++i) {
            a += from[i];
            b += to[i];
            if (wide) a += '\0', b += '\0';
        }
        for (size_t at = 0; (at = bytes.find(a, at)) != std::string::npos; at += a.size()) {
            bytes.replace(at, a.size(), b);
            ++found;
        }
    }
    ASSERT_GT(found, 0);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

// A cache file made here by the layout the module documents, independent of its writer.
struct CacheRecord {
    std::wstring path, title, artist, album;
    ULONGLONG size, time;
    DWORD lengthMs;
};

void Put(std::string& out, ULONGLONG value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutText(std::string& out, const std::wstring& text) {
    for (wchar_t unit : text) Put(out, unit, 2);
}

DWORD Fnv(const std::string& bytes, size_t from) {
    DWORD hash = 2166136261u;
    for (size_t i = from; i < bytes.size(); ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
    return hash;
}

std::string Payload(const CacheRecord& r) {
    std::string out;
    Put(out, r.size, 8);
    Put(out, r.time, 8);
    Put(out, r.lengthMs, 4);
    Put(out, 1, 2);
    Put(out, r.path.size(), 2);
    Put(out, r.title.size(), 2);
    Put(out, r.artist.size(), 2);
    Put(out, r.album.size(), 2);
    Put(out, 0, 2);
    PutText(out, r.path);
    PutText(out, r.title);
    PutText(out, r.artist);
    PutText(out, r.album);
    return out;
}

// The header's payload size and checksum made to fit what follows it.
void Seal(std::string& file) {
    std::string payloadSize, checksum;
    Put(payloadSize, file.size() - 24, 4);
    file.replace(16, 4, payloadSize);
    Put(checksum, Fnv(file, 24), 4);
    file.replace(20, 4, checksum);
}

// Seal on a copy of the file.
std::string Sealed(std::string file) {
    Seal(file);
    return file;
}

// A copy of the file with the bytes written over it from at on.
std::string With(std::string file, size_t at, const std::string& bytes) {
    file.replace(at, bytes.size(), bytes);
    return file;
}

std::string CacheFile(const CacheRecord& r, DWORD version = 1, DWORD count = 1) {
    std::string file("KivTags\x1A", 8);
    Put(file, version, 4);
    Put(file, count, 4);
    Put(file, 0, 8);
    file += Payload(r);
    Seal(file);
    return file;
}

class ModuleTagsCacheTest : public ModuleTest {
protected:
    HMODULE bass = nullptr;
    std::wstring profile = HereAnd(L"profile");
    std::wstring cache = HereAnd(L"profile\\tags.cache");
    std::wstring music = HereAnd(L"cache-music");
    std::wstring track = HereAnd(L"cache-music\\Tagged Song.mp3");

    void SetUp() override {
        ModuleTest::SetUp();
        bass = LoadLibraryW(L"bass.dll");
        ASSERT_NE(bass, nullptr);
        host.audioModule = bass;
        CreateDirectoryW(profile.c_str(), nullptr);
        CreateDirectoryW(music.c_str(), nullptr);
        DeleteFileW(cache.c_str());
        wchar_t fixture[MAX_PATH];
        GetFullPathNameW(L"..\\tags_reader\\fixtures\\lame_cbr.mp3", MAX_PATH, fixture, nullptr);
        ASSERT_TRUE(CopyFileW(fixture, track.c_str(), FALSE));
        host.tracks.assign(1, track);
    }
    void TearDown() override {
        ModuleTest::TearDown();
        if (bass) FreeLibrary(bass);
        // The other tests run without a profile folder, so without a cache file.
        DeleteFileW(cache.c_str());
        DeleteFileW((cache + L".tmp").c_str());
        RemoveDirectoryW(profile.c_str());
        DeleteFileW(track.c_str());
        RemoveDirectoryW(music.c_str());
    }

    // Opens the window and waits until every track was read; gives the first title.
    std::wstring OpenAndRead() {
        Open();
        bool done = PumpUntil([&] { return StatusText(0).find(L"\u5408\u8A08") != std::wstring::npos; });  // 合計
        EXPECT_TRUE(done) << testing::PrintToString(StatusText(0));
        return Cell(0, COLUMN_TITLE);
    }

    CacheRecord RecordOfTrack(const std::wstring& title) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(track.c_str(), GetFileExInfoStandard, &data);
        CacheRecord r = {track, title, L"Cached Artist", L"Cached Album",
                         static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow,
                         static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                             data.ftLastWriteTime.dwLowDateTime,
                         61000};
        return r;
    }
};

TEST_F(ModuleTagsCacheTest, TheSecondOpeningTakesTheTagsFromTheCacheFile) {
    EXPECT_EQ(OpenAndRead(), L"Lame Title");
    EXPECT_EQ(GetFileAttributesW(cache.c_str()), INVALID_FILE_ATTRIBUTES) << "written at the close, not before";
    Detach();
    std::string written = ReadAll(cache);
    ASSERT_GE(written.size(), 24u);
    EXPECT_EQ(written.substr(0, 8), std::string("KivTags\x1A", 8));
    EXPECT_EQ(GetFileAttributesW((cache + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);

    // The tag changed in place, the size and the write time as they were: the cache is
    // believed, so the file was not read.
    FILETIME before = WriteTimeOf(track);
    ReplaceInPlace(track, "Lame Title", "Lake Tiles");
    SetWriteTime(track, before);
    EXPECT_EQ(OpenAndRead(), L"Lame Title");
    EXPECT_EQ(Cell(0, COLUMN_ARTIST), L"Lame Artist");
    EXPECT_EQ(Cell(0, COLUMN_LENGTH), L"0:00");
    Detach();

    // A later write time: the file is read again, and the cache file learns the new text.
    ULARGE_INTEGER later;
    later.LowPart = before.dwLowDateTime;
    later.HighPart = before.dwHighDateTime;
    later.QuadPart += 20000000;  // two seconds
    FILETIME newer = {later.LowPart, later.HighPart};
    SetWriteTime(track, newer);
    EXPECT_EQ(OpenAndRead(), L"Lake Tiles");
    Detach();
    ReplaceInPlace(track, "Lake Tiles", "Lame Title");
    SetWriteTime(track, newer);
    EXPECT_EQ(OpenAndRead(), L"Lake Tiles");
}

TEST_F(ModuleTagsCacheTest, AFileThatChangedIsReadAgainWhenTheWindowIsShownAgain) {
    EXPECT_EQ(OpenAndRead(), L"Lame Title");
    FILETIME before = WriteTimeOf(track);
    ReplaceInPlace(track, "Lame Title", "Lake Tiles");
    ULARGE_INTEGER later;
    later.LowPart = before.dwLowDateTime;
    later.HighPart = before.dwHighDateTime;
    later.QuadPart += 20000000;
    FILETIME newer = {later.LowPart, later.HighPart};
    SetWriteTime(track, newer);
    Call(PLUGIN_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return Cell(0, COLUMN_TITLE) == L"Lake Tiles"; })) << testing::PrintToString(Cell(0, COLUMN_TITLE));
    EXPECT_TRUE(PumpUntil([&] { return StatusText(0).find(L"\u5408\u8A08 0:00:00") != std::wstring::npos; }))
        << testing::PrintToString(StatusText(0));  // the total counts the track once
}

TEST_F(ModuleTagsCacheTest, AnIntactCacheFileMadeByItsLayoutIsBelieved) {
    WriteAll(cache, CacheFile(RecordOfTrack(L"Cached Title")));
    EXPECT_EQ(OpenAndRead(), L"Cached Title");
    EXPECT_EQ(Cell(0, COLUMN_ARTIST), L"Cached Artist");
    EXPECT_EQ(Cell(0, COLUMN_ALBUM), L"Cached Album");
    EXPECT_EQ(Cell(0, COLUMN_LENGTH), L"1:01");
}

TEST_F(ModuleTagsCacheTest, ADamagedOrForeignCacheFileIsIgnoredAndWrittenAnew) {
    struct Case {
        const char* name;
        std::string (*make)(const std::string& good);
    };
    // Each damage alone: the size and checksum are made to fit again where the case is not
    // about them, so that only the damage named can refuse the file.
    static Case const cases[] = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"header only, cut", [](const std::string& good) { return good.substr(0, 20); }},
        {"truncated", [](const std::string& good) { return good.substr(0, good.size() - 7); }},
        {"truncated, sizes refitted", [](const std::string& good) { return Sealed(good.substr(0, good.size() - 8)); }},
        {"wrong magic", [](const std::string& good) { return With(good, 3, "X"); }},
        {"foreign file", [](const std::string&) { return std::string("[Config]\r\nVolume=50\r\n"); }},
        {"wrong version", [](const std::string& good) { return With(good, 8, "\x02"); }},
        // Title units 240, past the end.
        {"title longer than the record", [](const std::string& good) { return Sealed(With(good, 24 + 24, "\xF0")); }},
        {"path longer than the file", [](const std::string& good) { return Sealed(With(good, 24 + 22, "\xFF\x7F")); }},
        {"huge count", [](const std::string& good) { return With(good, 12, std::string("\xFF\xFF\xFF\x7F", 4)); }},
        {"two records counted, one there", [](const std::string& good) { return With(good, 12, "\x02"); }},
        {"bad checksum",
         [](const std::string& good) {
             std::string file = good;
             file[file.size() - 2] ^= 0x20;  // a unit of the album, so the text would still read
             return file;
         }},
        {"zero inside the title",
         [](const std::string& good) {
             size_t title = 24 + 32 + 2 * ((good[24 + 22] & 0xFF) | (good[24 + 23] & 0xFF) << 8);
             return Sealed(With(good, title, std::string(2, '\0')));
         }},
    };
    std::string good = CacheFile(RecordOfTrack(L"Cached Title"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = c.make(good);
        WriteAll(cache, damaged);
        EXPECT_EQ(OpenAndRead(), L"Lame Title");
        EXPECT_EQ(Cell(0, COLUMN_ARTIST), L"Lame Artist");
        Detach();
        std::string rebuilt = ReadAll(cache);
        EXPECT_NE(rebuilt, damaged);
        EXPECT_EQ(rebuilt.substr(0, 8), std::string("KivTags\x1A", 8));
        EXPECT_EQ(rebuilt.size(), good.size() - 2 * (12 + 13 + 12) + 2 * (10 + 11 + 10)) << "one record, as read";
    }
}

// A stand-in for a read that does not come back, as from a share that does not answer: this
// program itself is the "audio library", with an export that waits until it is let go.
HANDLE readEntered, readRelease;
LONG volatile readsInside;

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI BASS_KivGetTrackInfo(const wchar_t*, DWORD, void*, DWORD) {
    InterlockedIncrement(&readsInside);
    SetEvent(readEntered);
    WaitForSingleObject(readRelease, 60000);
    InterlockedDecrement(&readsInside);
    return 0;
}

namespace {

TEST_F(ModuleTest, ClosingDoesNotWaitForAReadThatDoesNotComeBack) {
    readEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    readRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    host.audioModule = GetModuleHandleW(nullptr);
    host.tracks.assign(1, L"C:\\silent\\Song.mp3");
    Open();
    ASSERT_EQ(WaitForSingleObject(readEntered, 30000), WAIT_OBJECT_0);
    Detach();  // returns, with the read still inside
    EXPECT_EQ(readsInside, 1);
    // The host lets go of the module; the reader's own reference keeps its code there.
    FreeLibrary(library);
    library = nullptr;
    EXPECT_NE(GetModuleHandleW(L"kiv.dll"), nullptr);
    // A new window meanwhile works with a thread of its own.
    library = LoadLibraryW(L"kiv.dll");
    entry = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddress(library, "DllWndProc")));
    host.audioModule = nullptr;
    SetTracks(2, 0);
    Open();
    EXPECT_EQ(Rows(), 2);
    Detach();
    FreeLibrary(library);
    library = nullptr;
    // The read comes back: the thread drops it, touches nothing that went, and ends,
    // letting the module go.
    SetEvent(readRelease);
    bool unloaded = false;
    for (int i = 0; i < 3000 && !unloaded; ++i) {
        unloaded = GetModuleHandleW(L"kiv.dll") == nullptr;
        if (!unloaded) Sleep(10);
    }
    EXPECT_TRUE(unloaded);
    EXPECT_EQ(readsInside, 0);
    CloseHandle(readEntered);
    CloseHandle(readRelease);
}

TEST_F(ModuleTagsCacheTest, AWindowClosedBeforeItTookTheNewsLeavesTheNextOneToldAgain) {
    Open();
    // The tags are there, the reader's news still waits in the queue: closed without a look.
    for (int i = 0; i < 6000 && Cell(0, COLUMN_TITLE) != L"Lame Title"; ++i) Sleep(10);
    ASSERT_EQ(Cell(0, COLUMN_TITLE), L"Lame Title");
    Detach();
    Pump();
    DeleteFileW(cache.c_str());
    // The next window's read is held until the window is up and shows it in progress; from
    // then on only the reader's news can change its status bar.
    readEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    readRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    host.audioModule = GetModuleHandleW(nullptr);
    ASSERT_TRUE(Attach());
    ASSERT_EQ(WaitForSingleObject(readEntered, 30000), WAIT_OBJECT_0);
    EXPECT_NE(StatusText(0).find(L"/1"), std::wstring::npos) << testing::PrintToString(StatusText(0));
    SetEvent(readRelease);
    EXPECT_TRUE(PumpUntil([&] { return StatusText(0) == L"1 \u66F2"; })) << testing::PrintToString(StatusText(0));
    Detach();
    CloseHandle(readEntered);
    CloseHandle(readRelease);
}

}  // namespace
