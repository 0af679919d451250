// Attach accepts only with everything made, detach leaves nothing behind, and
// the window's controls come from common controls 6 through the module's own manifest.
#include "tests/module/ModuleFixture.h"

namespace {

// Makes the n-th window creation on this thread fail, counted from 1.
HHOOK failHook;
int creationsLeft;
bool blocked;

LRESULT CALLBACK FailNthCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && --creationsLeft == 0) {
        blocked = true;
        return 1;
    }
    return CallNextHookEx(failHook, code, wParam, lParam);
}

LONG faults;

LONG CALLBACK CountFault(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) InterlockedIncrement(&faults);
    return EXCEPTION_CONTINUE_SEARCH;
}

bool ClassRegistered(HMODULE library) {
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(library, MODULE_WINDOW_CLASS, &info) != 0;
}

TEST_F(ModuleTest, RefusesWithoutAHostWindow) {
    EXPECT_EQ(entry(nullptr, PLUGIN_ATTACH, 0, 0), 0);
    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(entry(gone, PLUGIN_ATTACH, 0, 0), 0);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_FALSE(ClassRegistered(library));
}

TEST_F(ModuleTest, RefusesCleanlyWhenAnyWindowCannotBeCreated) {
    SetTracks(3, 1);
    int refusals = 0;
    for (int n = 1;; ++n) {
        creationsLeft = n;
        blocked = false;
        failHook = SetWindowsHookExW(WH_CBT, FailNthCreation, nullptr, GetCurrentThreadId());
        ASSERT_NE(failHook, nullptr);
        LRESULT accepted = Call(PLUGIN_ATTACH);
        UnhookWindowsHookEx(failHook);
        if (!blocked) {
            // Past the last window: the attach went through.
            ASSERT_NE(accepted, 0);
            attached = true;
            break;
        }
        if (accepted) {
            // A window the module can do without (a control's own helper) was refused.
            Call(PLUGIN_DETACH);
            continue;
        }
        ++refusals;
        EXPECT_EQ(Window(), nullptr) << n;
        EXPECT_FALSE(ClassRegistered(library)) << n;
    }
    EXPECT_GE(refusals, 11);  // the window, the list, eight buttons and the status bar
    Call(PLUGIN_SHOW);
    EXPECT_EQ(Rows(), 3);
}

TEST_F(ModuleTest, DetachDestroysTheWindowsAndUnhooksTheKeyboard) {
    SetTracks(3, 1);
    Open();
    HWND window = Window();
    HWND list = List();
    ASSERT_TRUE(IsWindow(window));
    Detach();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_FALSE(ClassRegistered(library));
    // With the library gone, a hook left behind would run freed code on the next
    // message. The system may swallow faults in callbacks, so count them first-hand.
    FreeLibrary(library);
    library = nullptr;
    faults = 0;
    PVOID watcher = AddVectoredExceptionHandler(1, CountFault);
    PostMessageW(host.window, WM_KEYDOWN, VK_RETURN, 1);
    Pump();
    RemoveVectoredExceptionHandler(watcher);
    EXPECT_EQ(faults, 0);
}

TEST_F(ModuleTest, AttachesAgainAfterDetach) {
    SetTracks(4, 2);
    Open();
    Detach();
    Open();
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Focused(), 2);
}

// The file name of the module whose code runs a control's class procedure.
std::wstring ProcedureModuleName(HWND control) {
    MEMORY_BASIC_INFORMATION memory = {};
    VirtualQuery(reinterpret_cast<void*>(GetClassLongPtrW(control, GCLP_WNDPROC)), &memory, sizeof(memory));
    wchar_t name[MAX_PATH] = {};
    GetModuleFileNameW(static_cast<HMODULE>(memory.AllocationBase), name, MAX_PATH);
    CharLowerW(name);
    std::wstring text = name;
    return text.substr(text.rfind(L'\\') + 1);
}

TEST_F(ModuleTest, ControlsComeFromCommonControlsSix) {
    Open();
    // Version 6 brings its own button class in comctl32; without it buttons are user32's.
    EXPECT_EQ(ProcedureModuleName(Button(L"保存(&S)")), L"comctl32.dll");
    EXPECT_EQ(ProcedureModuleName(List()), L"comctl32.dll");
    // The test program has no manifest: its own button is the old one.
    HWND plain = CreateWindowExW(0, WC_BUTTONW, L"", WS_CHILD, 0, 0, 10, 10, host.window, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(ProcedureModuleName(plain), L"user32.dll");
    DestroyWindow(plain);
}

TEST_F(ModuleTest, ToleratesAHostThatBreaksTheRules) {
    struct Answers { LRESULT count; int length; LRESULT current; } const cases[] = {
        {-5, 0, 0}, {0x7FFFFFFF, 0, 0}, {3, 0x7FFFFFFF, 0}, {3, -1, 0}, {0, 0, 99}, {0, 0, -7},
    };
    SetTracks(3, 0);
    Open();
    for (const Answers& a : cases) {
        host.countOverride = a.count;
        host.lengthOverride = a.length;
        host.currentOverride = a.current;
        Call(PLUGIN_TRACKSTARTED, 1);
        Pump();
        EXPECT_LE(Rows(), 3);
        for (int i = 0; i < Rows(); ++i) EXPECT_LE(Cell(i, 1).size(), 20u);
    }
    host.countOverride = 0;
    host.lengthOverride = 0;
    host.currentOverride = 0;
    Call(PLUGIN_TRACKSTARTED, 1);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(1, 0), L"\x25B6 2");
}

}  // namespace
