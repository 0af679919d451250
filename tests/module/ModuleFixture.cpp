// Helpers of the module tests: loading kiv.dll, reading its controls, and
// feeding it input the way the player's message loop would deliver it.
#include "tests/module/ModuleFixture.h"
#include <shlobj.h>

// Runs the module inside the test process: its one entry point is called directly with the fake
// host's window, and its controls are found by window class and read with messages. The host
// window has to exist before the first call, since each call passes its handle. A test normally
// sets the tracks, calls Open, acts through Drop, PressKey or Click, and then compares the
// controls with the host's records. The acting helpers pump the queue before they return, so
// posted follow-up messages are handled by then.
void ModuleTest::SetUp() {
    ASSERT_TRUE(host.Create());
    library = LoadLibraryW(L"kiv.dll");
    ASSERT_NE(library, nullptr);
    entry = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddress(library, "DllWndProc")));
    ASSERT_NE(entry, nullptr);
}

// The order matters: detaching runs code in the library and needs the host window, so both go
// afterwards. A test that has freed the library itself sets it to null to skip that step.
void ModuleTest::TearDown() {
    if (attached) Detach();
    if (library) FreeLibrary(library);
    host.Destroy();
    Pump();
}

LRESULT ModuleTest::Call(UINT message, WPARAM wParam) {
    return entry(host.window, message, wParam, 0);
}

bool ModuleTest::Attach() {
    // Remembered so that TearDown detaches only after an accepted attach.
    attached = Call(PLUGIN_ATTACH) != 0;
    return attached;
}

void ModuleTest::Detach() {
    Call(PLUGIN_DETACH);
    attached = false;
}

void ModuleTest::Open() {
    ASSERT_TRUE(Attach());
    Call(PLUGIN_SHOW);
    Pump();
}

void ModuleTest::Pump() {
    MSG msg;
    // The null window takes messages for every window of this thread; the loop ends once the queue
    // is empty and does not wait for more.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

HWND ModuleTest::Window() const {
    return FindWindowW(MODULE_WINDOW_CLASS, nullptr);
}

HWND ModuleTest::List() const {
    return FindWindowExW(Window(), nullptr, WC_LISTVIEWW, nullptr);
}

HWND ModuleTest::Status() const {
    return FindWindowExW(Window(), nullptr, STATUSCLASSNAMEW, nullptr);
}

HWND ModuleTest::Button(const wchar_t* text) const {
    return FindWindowExW(Window(), nullptr, WC_BUTTONW, text);
}

int ModuleTest::Rows() const {
    return static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
}

std::wstring ModuleTest::Cell(int row, int column) const {
    wchar_t text[512] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(List(), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

int ModuleTest::Selected() const {
    // Starting from -1 searches from the first row; the answer is -1 when no row is selected.
    return static_cast<int>(SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int ModuleTest::Focused() const {
    return static_cast<int>(SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void ModuleTest::Select(int row) const {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = row >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    // Item -1 addresses all rows, so a negative row clears selection and focus everywhere.
    SendMessageW(List(), LVM_SETITEMSTATE, row >= 0 ? row : -1, reinterpret_cast<LPARAM>(&item));
}

std::wstring ModuleTest::StatusText(int part) const {
    wchar_t text[256] = {};
    LRESULT length = SendMessageW(Status(), SB_GETTEXTLENGTHW, part, 0);
    // SB_GETTEXTW takes no buffer size, so the length is checked first: 255 units and the zero
    // just fit, and a longer text comes back empty.
    if (LOWORD(length) < 256) SendMessageW(Status(), SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring ModuleTest::Title() const {
    wchar_t text[256] = {};
    GetWindowTextW(Window(), text, 256);
    return text;
}

void ModuleTest::Drop(const std::vector<std::wstring>& paths) const {
    // The block Explorer hands over: DROPFILES, then the paths, each ended by
    // a zero, and one more zero. The receiver frees it with DragFinish.
    size_t units = 1;
    // Two paths of 11 units need 1 + 12 + 12 = 25 units.
    for (const std::wstring& path : paths) units += path.size() + 1;
    // GHND zeroes the block, which supplies the closing zeros that the copy loop steps over
    // without writing.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    ASSERT_NE(block, nullptr);
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* out = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& path : paths) {
        path.copy(out, path.size());
        out += path.size() + 1;
    }
    GlobalUnlock(block);
    SendMessageW(Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    Pump();
}

void ModuleTest::PressKey(HWND target, UINT key, bool control) const {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    if (control) {
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
    }
    // The scan code sits from bit 16 and the low bit is a repeat count of 1; the key-up also sets
    // bits 30 and 31, for a key that was down and is now released.
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, 0)) << 16;
    PostMessageW(target, WM_KEYDOWN, key, scan | 1);
    PostMessageW(target, WM_KEYUP, key, scan | 1 | 0xC0000000);
    // The keys are only posted, so they must be handled here, before the control key's state is
    // put back.
    Pump();
    if (control) {
        keys[VK_CONTROL] = saved;
        SetKeyboardState(keys);
    }
}

void ModuleTest::Click(const wchar_t* buttonText) const {
    HWND button = Button(buttonText);
    ASSERT_NE(button, nullptr) << "no button";
    SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
}

// Ten tracks share a folder: index 10 becomes "C:\Music\Album 1\11 Song.mp3". Only the host's list
// changes; the module is not told.
void ModuleTest::SetTracks(int count, int current) {
    host.tracks.clear();
    for (int i = 0; i < count; ++i)
        host.tracks.push_back(L"C:\\Music\\Album " + std::to_wstring(i / 10) + L"\\" + std::to_wstring(i + 1) +
                              L" Song.mp3");
    host.current = current;
}
