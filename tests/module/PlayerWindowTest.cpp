// kiv.dll in the real player: opened with the show-window command, it lists the
// playlist, adds a folder and two files through the system's pickers, saves, and
// plays a track on a double click, which reaches the scripted audio library. A
// picture of the window is kept in build/artifacts/ for a look.
#include <windows.h>
#include <commctrl.h>
#include <wincodec.h>
#include <gtest/gtest.h>
#include <string>
#include <algorithm>
#include <vector>
#include "bassdouble/BassDoubleClient.h"
#include "support/KivProcess.h"

namespace {

UINT const IDM_SHOWWINDOW = 256;
UINT const IDM_EXIT = 262;
UINT const HOST_GETCURRENT = 0x8203;
UINT const HOST_GETCOUNT = 0x8205;
UINT const HOST_INSERTFILE = 0x8206;
UINT const HOST_GETUNLOADEDCOUNT = 0x820A;
UINT const IDM_TRACKBASE = 512;

// Waits for a condition the player reaches on its own; false when it never does.
template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs = 20000) {
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

struct WindowSearch {
    DWORD pid;
    const wchar_t* className;  // null for any
    const wchar_t* title;      // null for any
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t text[256] = {};
    if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
    if (search->className && (!GetClassNameW(window, text, 256) || lstrcmpW(text, search->className))) return TRUE;
    if (search->title && (!GetWindowTextW(window, text, 256) || lstrcmpW(text, search->title))) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindVisibleWindow(DWORD pid, const wchar_t* className, const wchar_t* title) {
    WindowSearch search = {pid, className, title, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK MatchEdit(HWND window, LPARAM data) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpiW(name, L"Edit") || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

// Answers a file or folder dialog of the player by typing each text into its
// name box and pressing Open; all but the last only move the dialog to a folder.
bool AnswerPicker(DWORD pid, const wchar_t* title, const std::vector<std::wstring>& texts) {
    HWND picker = nullptr;
    HWND name = nullptr;
    if (!WaitFor([&] {
            picker = FindVisibleWindow(pid, nullptr, title);
            if (picker) EnumChildWindows(picker, MatchEdit, reinterpret_cast<LPARAM>(&name));
            return name != nullptr;
        }))
        return false;
    for (size_t i = 0; i < texts.size(); ++i) {
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(texts[i].c_str()));
        WPARAM open = MAKEWPARAM(IDOK, BN_CLICKED);
        LPARAM button = reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK));
        // Sent while the dialog stays, so the next text lands in the new folder;
        // the last is posted, since the dialog's end runs the module's inserts.
        DWORD_PTR result = 0;
        if (i + 1 < texts.size()) SendMessageTimeoutW(picker, WM_COMMAND, open, button, SMTO_NORMAL, 10000, &result);
        else PostMessageW(picker, WM_COMMAND, open, button);
    }
    return WaitFor([&] { return !IsWindow(picker); });
}

std::wstring WindowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Memory in the player's process, for the controls' messages that carry pointers.
class RemoteBlock {
public:
    RemoteBlock(HANDLE process, SIZE_T size)
        : process(process), address(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteBlock() {
        if (address) VirtualFreeEx(process, address, 0, MEM_RELEASE);
    }
    bool Write(SIZE_T offset, const void* data, SIZE_T size) {
        return WriteProcessMemory(process, static_cast<char*>(address) + offset, data, size, nullptr) != 0;
    }
    bool Read(SIZE_T offset, void* data, SIZE_T size) const {
        return ReadProcessMemory(process, static_cast<char*>(address) + offset, data, size, nullptr) != 0;
    }
    char* At(SIZE_T offset) const { return static_cast<char*>(address) + offset; }

    HANDLE process;
    void* address;
};

class PlaylistWindowProbe {
public:
    PlaylistWindowProbe(KivProcess& kiv, HWND window)
        : window(window), list(FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr)),
          status(FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr)), memory(kiv.process, 4096) {}

    int Rows() const { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

    std::wstring Cell(int row, int column) {
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = reinterpret_cast<wchar_t*>(memory.At(1024));
        item.cchTextMax = 512;
        wchar_t text[512] = {};
        if (!memory.Write(0, &item, sizeof(item))) return L"<no memory>";
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(memory.At(0)));
        memory.Read(1024, text, sizeof(text) - sizeof(wchar_t));
        return text;
    }

    std::wstring StatusText(int part) {
        wchar_t text[256] = {};
        if (LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, part, 0)) >= 256) return L"<long>";
        SendMessageW(status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(memory.At(0)));
        memory.Read(0, text, sizeof(text) - sizeof(wchar_t));
        return text;
    }

    // The middle of a row, in screen coordinates.
    POINT RowCenter(int row) {
        RECT bounds = {LVIR_LABEL, 0, 0, 0};
        POINT middle = {0, 0};
        if (!memory.Write(0, &bounds, sizeof(bounds)) ||
            !SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(memory.At(0))) ||
            !memory.Read(0, &bounds, sizeof(bounds)))
            return middle;
        middle.x = (bounds.left + bounds.right) / 2;
        middle.y = (bounds.top + bounds.bottom) / 2;
        ClientToScreen(list, &middle);
        return middle;
    }

    HWND Button(const wchar_t* text) const { return FindWindowExW(window, nullptr, WC_BUTTONW, text); }

    // Selects one row, as a click on it would.
    bool SelectRow(int row) {
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        return memory.Write(0, &item, sizeof(item)) &&
               SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(memory.At(0)));
    }

    HWND window;
    HWND list;
    HWND status;
    RemoteBlock memory;
};

// Each event carries the point: a cursor moved just before (SetCursorPos) may not have
// reached the display yet when the buttons do, and the clicks would land where it was.
void DoubleClickAt(POINT point) {
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT clicks[4] = {};
    DWORD const flags[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 4; ++i) {
        clicks[i].type = INPUT_MOUSE;
        clicks[i].mi.dx = width > 1 ? MulDiv(point.x, 65535, width - 1) : 0;
        clicks[i].mi.dy = height > 1 ? MulDiv(point.y, 65535, height - 1) : 0;
        clicks[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    SetCursorPos(point.x, point.y);
    SendInput(4, clicks, sizeof(INPUT));
}

// Saves what the screen shows of the window as a PNG file.
bool SaveWindowPicture(HWND window, const std::wstring& path) {
    RECT frame;
    if (!GetWindowRect(window, &frame)) return false;
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    GdiFlush();
    for (int i = 0; i < width * height; ++i) static_cast<BYTE*>(bits)[i * 4 + 3] = 255;

    bool saved = false;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frameEncode = nullptr;
    IPropertyBag2* options = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frameEncode, &options)) && SUCCEEDED(frameEncode->Initialize(options)) &&
        SUCCEEDED(frameEncode->SetSize(width, height)) && SUCCEEDED(frameEncode->SetPixelFormat(&format)) &&
        IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
        SUCCEEDED(frameEncode->WritePixels(height, width * 4, width * height * 4, static_cast<BYTE*>(bits))) &&
        SUCCEEDED(frameEncode->Commit()) && SUCCEEDED(encoder->Commit()))
        saved = true;
    if (options) options->Release();
    if (frameEncode) frameEncode->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    if (factory) factory->Release();
    CoUninitialize();

    SelectObject(memory, old);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Waits for the picker with this title and gives the text of its file type box.
std::wstring PickerFileType(DWORD pid, const wchar_t* title) {
    HWND picker = nullptr;
    HWND type = nullptr;
    WaitFor([&] {
        picker = FindVisibleWindow(pid, nullptr, title);
        type = picker ? GetDlgItem(picker, 0x470) : nullptr;  // cmb1, the file type box
        return type != nullptr;
    });
    wchar_t text[256] = {};
    if (type) SendMessageTimeoutW(type, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 10000, nullptr);
    return text;
}

// The path of the last stream the player opened, from the double's log.
std::wstring LastOpened(KivProcess& kiv) {
    std::wstring last;
    for (const DoubleCall& call : ParseDoubleLog(ReadBytesOrEmpty(kiv.folder + L"bass-calls.log")))
        if (call.name == "BASS_StreamCreateFile") last = call.text;
    return last;
}

// A user's list with an artist folder on a drive that is not there at start;
// an album added through the window's folder picker above the playing track;
// a file with an upper-case extension added through the file picker, whose
// filter follows AllowExt; Save and a close with AutoSave keep every line of
// the absent folder in its place, and with the folder back all of them load.
TEST(PlaylistWindowInPlayer, KeepsAbsentLinesAddsAnAlbumInOrderAboveThePlayingTrackAndTakesUpperCaseNames) {
    KivProcess kiv(L"absent");
    ASSERT_TRUE(kiv.CopyFromBin(L"kiv.dll"));
    ASSERT_TRUE(kiv.CopyIn(TestExeFolder() + L"bass.dll", L"bass.dll"));
    std::wstring music = kiv.folder + L"music\\";
    CreateDirectoryW(music.c_str(), nullptr);
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) {
        std::wstring artist = i >= 8 && i < 12 ? L"Artist B" : L"Artist A";
        CreateDirectoryW((music + artist).c_str(), nullptr);
        std::wstring path = music + artist + L"\\" + std::to_wstring(100 + i) + L".mp3";
        ASSERT_TRUE(WriteBytes(path, "x"));
        lines.push_back(Narrow(path));
    }
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    kiv.WriteProfileFile(L"kiv.m3u", file);
    kiv.WriteProfileFile(L"profile.ini", "[Config]\r\nAllowExt=.mp3;.ogg;.FLAC\r\n");
    std::wstring absent = music + L"Artist B", away = kiv.folder + L"Artist B away";
    ASSERT_TRUE(MoveFileW(absent.c_str(), away.c_str()));

    // An album folder: tracks 01 to 03 and artist folders Z to A, made in a
    // scrambled order, with names in mixed case.
    std::wstring album = kiv.folder + L"Album";
    std::vector<std::wstring> albumFiles = {L"03 Third.mp3", L"Z Artist\\z.mp3", L"01 First.MP3", L"m Artist\\Q.mp3",
                                            L"02 Second.mp3", L"A Artist\\a.Mp3", L"A Artist\\B.mp3"};
    for (const std::wstring& name : albumFiles) {
        size_t slash = name.find(L'\\');
        if (slash != std::wstring::npos) CreateDirectoryW((album + L"\\" + name.substr(0, slash)).c_str(), nullptr);
        else CreateDirectoryW(album.c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(album + L"\\" + name, "x"));
    }
    std::wstring loud = kiv.folder + L"Loud\\04 LOUD.MP3";
    CreateDirectoryW((kiv.folder + L"Loud").c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(loud, "x"));

    ASSERT_TRUE(kiv.Start());
    ASSERT_EQ(WaitForInputIdle(kiv.process, 10000), 0u);
    EXPECT_EQ(kiv.Send(HOST_GETCOUNT), 16);
    EXPECT_EQ(kiv.Send(HOST_GETUNLOADEDCOUNT), 4);

    // The playing track: the sixth of those loaded.
    ASSERT_TRUE(kiv.Post(WM_COMMAND, IDM_TRACKBASE + 5));
    ASSERT_TRUE(WaitFor([&] { return kiv.Send(HOST_GETCURRENT, 1) == 5; }));
    ASSERT_TRUE(WaitFor([&] { return LastOpened(kiv) == Widen(lines[5]); }));

    ASSERT_TRUE(kiv.Post(WM_COMMAND, IDM_SHOWWINDOW));
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindVisibleWindow(kiv.pid, L"KivPlaylistWindow", nullptr)) != nullptr; }));
    PlaylistWindowProbe probe(kiv, window);
    ASSERT_EQ(probe.Rows(), 16);
    EXPECT_EQ(probe.StatusText(3), L"読み込めなかった行: 4");
    EXPECT_EQ(probe.Cell(5, 0), L"\x25B6 6");

    // The album goes in before the first row, above the playing track.
    ASSERT_TRUE(probe.SelectRow(0));
    SendMessageW(probe.Button(L"フォルダを追加(&D)..."), BM_CLICK, 0, 0);
    ASSERT_TRUE(AnswerPicker(kiv.pid, L"フォルダを追加", {album}));
    ASSERT_TRUE(WaitFor([&] { return probe.Rows() == 23; }));
    std::vector<std::wstring> inOrder = {L"01 First.MP3",     L"02 Second.mp3", L"03 Third.mp3", L"A Artist\\a.Mp3",
                                         L"A Artist\\B.mp3", L"m Artist\\Q.mp3", L"Z Artist\\z.mp3"};
    for (int i = 0; i < 7; ++i) {
        std::wstring path = album + L"\\" + inOrder[i];
        EXPECT_EQ(probe.Cell(i, 2) + L"\\" + probe.Cell(i, 1), path) << i;
    }
    EXPECT_EQ(probe.StatusText(2), L"7 曲を追加しました");
    // The current track is still the one playing, and the mark stays on it.
    EXPECT_EQ(kiv.Send(HOST_GETCURRENT, 1), 12);
    ASSERT_TRUE(WaitFor([&] { return probe.Cell(12, 0) == L"\x25B6 13"; }));
    EXPECT_EQ(probe.Cell(5, 0), L"6");
    EXPECT_EQ(Narrow(probe.Cell(12, 2) + L"\\" + probe.Cell(12, 1)), lines[5]);
    EXPECT_EQ(LastOpened(kiv), Widen(lines[5]));

    // The open dialog offers AllowExt's extensions; an upper-case name is taken.
    ASSERT_TRUE(probe.SelectRow(23 - 1));
    SendMessageW(probe.Button(L"ファイルを追加(&A)..."), BM_CLICK, 0, 0);
    EXPECT_EQ(PickerFileType(kiv.pid, L"ファイルを追加"), L"音声ファイル (*.mp3;*.ogg;*.FLAC)");
    ASSERT_TRUE(AnswerPicker(kiv.pid, L"ファイルを追加", {loud}));
    ASSERT_TRUE(WaitFor([&] { return probe.Rows() == 24; }));
    EXPECT_EQ(probe.StatusText(2), L"1 曲を追加しました");
    EXPECT_EQ(probe.Cell(22, 1), L"04 LOUD.MP3");
    EXPECT_EQ(kiv.Send(HOST_GETCURRENT, 1), 12);

    // Saved: every line of the absent folder in its place.
    std::vector<std::string> expected;
    for (int i = 0; i < 7; ++i) expected.push_back(Narrow(album + L"\\" + inOrder[i]));
    for (int i = 0; i < 20; ++i) {
        if (i == 19) expected.push_back(Narrow(loud));
        expected.push_back(lines[i]);
    }
    SendMessageW(probe.Button(L"保存(&S)"), BM_CLICK, 0, 0);
    EXPECT_EQ(probe.StatusText(2), L"保存しました");
    EXPECT_EQ(Lines(kiv.ReadProfileFile(L"kiv.m3u")), expected);
    EXPECT_EQ(probe.StatusText(3), L"読み込めなかった行: 4");

    // The upper-case name plays.
    ASSERT_TRUE(kiv.Post(WM_COMMAND, IDM_TRACKBASE + 22));
    ASSERT_TRUE(WaitFor([&] { return LastOpened(kiv) == loud; }));
    EXPECT_EQ(kiv.Send(HOST_GETCURRENT, 1), 22);

    // One more change, then a close with AutoSave.
    std::wstring extra = music + L"Artist A\\100.mp3";
    SIZE_T bytes = (extra.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(kiv.process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    WriteProcessMemory(kiv.process, remote, extra.c_str(), bytes, nullptr);
    EXPECT_EQ(kiv.Send(HOST_INSERTFILE, 0, reinterpret_cast<LPARAM>(remote)), 1);
    EXPECT_EQ(kiv.Send(HOST_GETCURRENT, 1), 23);
    expected.insert(expected.begin(), Narrow(extra));
    kiv.Post(WM_COMMAND, IDM_EXIT);
    DWORD code = 1;
    ASSERT_TRUE(kiv.WaitExit(10000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(Lines(kiv.ReadProfileFile(L"kiv.m3u")), expected);

    // With the folder back, everything loads.
    ASSERT_TRUE(MoveFileW(away.c_str(), absent.c_str()));
    ASSERT_TRUE(kiv.Start());
    ASSERT_EQ(WaitForInputIdle(kiv.process, 10000), 0u);
    EXPECT_EQ(kiv.Send(HOST_GETCOUNT), 29);
    EXPECT_EQ(kiv.Send(HOST_GETUNLOADEDCOUNT), 0);
    // The saved index now names another file; the saved path brings back the
    // track that was playing, the upper-case one.
    int playing = int(std::find(expected.begin(), expected.end(), Narrow(loud)) - expected.begin());
    EXPECT_NE(playing, 23);
    EXPECT_EQ(kiv.Send(HOST_GETCURRENT, 1), playing);
    kiv.Post(WM_COMMAND, IDM_EXIT);
    ASSERT_TRUE(kiv.WaitExit(10000, &code));
    EXPECT_EQ(Lines(kiv.ReadProfileFile(L"kiv.m3u")), expected);
}

TEST(PlaylistWindowInPlayer, ListsAddsAFolderAndFilesSavesAndPlaysOnDoubleClick) {
    KivProcess kiv(L"window");
    ASSERT_TRUE(kiv.CopyFromBin(L"kiv.dll"));
    ASSERT_TRUE(kiv.CopyIn(TestExeFolder() + L"bass.dll", L"bass.dll"));

    std::wstring demo = kiv.folder + L"Demo\\";
    std::wstring live = kiv.folder + L"Live at the Harbour";
    CreateDirectoryW(demo.c_str(), nullptr);
    CreateDirectoryW(live.c_str(), nullptr);
    std::vector<std::wstring> tracks = {demo + L"01 Morning Light.mp3", demo + L"02 Paper Moon.ogg",
                                        demo + L"03 Slow River.wav"};
    std::string playlist;
    for (const std::wstring& track : tracks) {
        ASSERT_TRUE(WriteBytes(track, "x"));
        playlist += Narrow(track) + "\r\n";
    }
    for (const wchar_t* name : {L"\\Opening.mp3", L"\\Night Train.mp3"}) ASSERT_TRUE(WriteBytes(live + name, "x"));
    kiv.WriteProfileFile(L"kiv.m3u", playlist);
    ASSERT_TRUE(kiv.Start());
    ASSERT_EQ(WaitForInputIdle(kiv.process, 10000), 0u);

    // Opened from the player's show-window command, as the tray menu gives it.
    ASSERT_TRUE(kiv.Post(WM_COMMAND, IDM_SHOWWINDOW));
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindVisibleWindow(kiv.pid, L"KivPlaylistWindow", nullptr)) != nullptr; }));
    PlaylistWindowProbe probe(kiv, window);
    ASSERT_EQ(probe.Rows(), 3);
    EXPECT_EQ(probe.Cell(0, 1), L"01 Morning Light.mp3");
    EXPECT_EQ(probe.Cell(2, 1), L"03 Slow River.wav");
    EXPECT_EQ(probe.Cell(1, 2), demo.substr(0, demo.size() - 1));
    EXPECT_EQ(WindowText(window), L"Kiv - プレイリスト");

    // The folder picker, answered by typing the folder's path and pressing Open.
    SendMessageW(probe.Button(L"フォルダを追加(&D)..."), BM_CLICK, 0, 0);
    ASSERT_TRUE(AnswerPicker(kiv.pid, L"フォルダを追加", {live}));
    ASSERT_TRUE(WaitFor([&] { return probe.Rows() == 5; }));
    EXPECT_EQ(kiv.Send(HOST_GETCOUNT), 5);
    EXPECT_EQ(probe.StatusText(2), L"2 曲を追加しました");
    EXPECT_EQ(probe.StatusText(1), L"未保存の変更があります");
    EXPECT_EQ(WindowText(window), L"*Kiv - プレイリスト");
    EXPECT_EQ(probe.Cell(3, 2), live);

    // The open dialog with two files picked at once, after going to their folder.
    SendMessageW(probe.Button(L"ファイルを追加(&A)..."), BM_CLICK, 0, 0);
    ASSERT_TRUE(AnswerPicker(kiv.pid, L"ファイルを追加", {demo, L"\"03 Slow River.wav\" \"01 Morning Light.mp3\""}));
    ASSERT_TRUE(WaitFor([&] { return probe.Rows() == 7; }));
    EXPECT_EQ(probe.Cell(5, 1), L"03 Slow River.wav");
    EXPECT_EQ(probe.Cell(6, 1), L"01 Morning Light.mp3");
    EXPECT_EQ(probe.StatusText(2), L"2 曲を追加しました");

    SendMessageW(probe.Button(L"保存(&S)"), BM_CLICK, 0, 0);
    EXPECT_EQ(probe.StatusText(2), L"保存しました");
    EXPECT_EQ(WindowText(window), L"Kiv - プレイリスト");
    std::vector<std::string> saved = Lines(kiv.ReadProfileFile(L"kiv.m3u"));
    ASSERT_EQ(saved.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(saved[i], Narrow(probe.Cell(i, 2) + L"\\" + probe.Cell(i, 1))) << i;

    // A real double click on the second row.
    SetForegroundWindow(window);
    DoubleClickAt(probe.RowCenter(1));
    ASSERT_TRUE(WaitFor([&] { return kiv.Send(HOST_GETCURRENT, 1) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return probe.Cell(1, 0) == L"\x25B6 2"; }));
    std::vector<DoubleCall> calls = ParseDoubleLog(ReadBytesOrEmpty(kiv.folder + L"bass-calls.log"));
    std::vector<std::wstring> opened;
    for (const DoubleCall& call : calls)
        if (call.name == "BASS_StreamCreateFile") opened.push_back(call.text);
    EXPECT_EQ(opened, std::vector<std::wstring>({tracks[1]}));

    // Texts are read through messages, but the picture needs the last changes painted:
    // paint now, then give the desktop a moment to take the window's new pixels.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    kiv.Sync();
    Sleep(300);
    std::wstring artifacts = BinFolder() + L"..\\artifacts";
    CreateDirectoryW(artifacts.c_str(), nullptr);
    EXPECT_TRUE(SaveWindowPicture(window, artifacts + L"\\playlist-window.png"));

    // Closing the window only hides it: the track is neither paused nor freed.
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(window); }));
    kiv.Sync();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(kiv.Send(HOST_GETCURRENT, 1), 1);
    std::vector<DoubleCall> after = ParseDoubleLog(ReadBytesOrEmpty(kiv.folder + L"bass-calls.log"));
    for (size_t i = calls.size(); i < after.size(); ++i) {
        EXPECT_NE(after[i].name, "BASS_ChannelPause");
        EXPECT_NE(after[i].name, "BASS_StreamFree");
    }
    kiv.Post(WM_COMMAND, IDM_EXIT);
    DWORD code = 1;
    EXPECT_TRUE(kiv.WaitExit(10000, &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
