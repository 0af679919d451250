// Loads the built kiv.dll beside the test, as the player would, and reads its
// window back through the controls' own messages.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "module/ModuleMessages.h"
#include "tests/module/FakeHost.h"

wchar_t const MODULE_WINDOW_CLASS[] = L"KivPlaylistWindow";

class ModuleTest : public ::testing::Test {
protected:
    FakeHost host;
    HMODULE library = nullptr;
    WNDPROC entry = nullptr;
    bool attached = false;

    void SetUp() override;
    void TearDown() override;

    LRESULT Call(UINT message, WPARAM wParam = 0);
    bool Attach();
    void Detach();
    void Open();  // attach and show, as the player's first show-window command does

    static void Pump();
    // Pumps the window until check holds; false after a minute.
    template <typename Check> static bool PumpUntil(Check check) {
        for (int i = 0; i < 6000; ++i) {
            Pump();
            if (check()) return true;
            Sleep(10);
        }
        return false;
    }
    HWND Window() const;
    HWND List() const;
    HWND Status() const;
    HWND Button(const wchar_t* text) const;
    int Rows() const;
    std::wstring Cell(int row, int column) const;
    int Selected() const;
    int Focused() const;
    void Select(int row) const;
    std::wstring StatusText(int part) const;
    std::wstring Title() const;
    void Drop(const std::vector<std::wstring>& paths) const;
    void PressKey(HWND target, UINT key, bool control = false) const;
    void Click(const wchar_t* buttonText) const;
    void SetTracks(int count, int current);
};
