// The playlist window: the track list, a row of buttons for adding, saving and
// the transport, a menu bar and a status bar. One exists per process, from
// PLUGIN_ATTACH to PLUGIN_DETACH; closing it only hides it.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include "module/ActivationContext.h"
#include "module/HostLink.h"
#include "module/TrackListView.h"
#include "module/TrackTable.h"

class PlaylistWindow {
public:
    bool Attach(HINSTANCE instance, HWND host);  // false, with nothing left behind, when it cannot be made
    void Detach();
    void Show();
    void OnTrackStarted(int index);

private:
    enum { BUTTON_COUNT = 8, FILE_BUTTON_COUNT = 3 };

    HINSTANCE instance;
    HostLink host;
    TrackTable tracks;
    TrackListView list;
    ActivationContext context;
    ATOM windowClass;
    HWND window;
    HWND status;
    HWND buttons[BUTTON_COUNT];
    HWND lastFocus;
    HFONT font;
    HFONT boldFont;
    HACCEL accelerators;
    int lineHeight;
    int charWidth;
    int buttonWidths[BUTTON_COUNT];
    wchar_t notice[64];  // the outcome of the user's last action, shown in the status bar

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    bool CreateFonts();
    bool RegisterWindowClass();
    void Release();
    bool OnCreate();
    void OnSize(int width, int height);
    void OnMinMaxInfo(MINMAXINFO* info);
    void OnActivate(bool active);
    void OnNextControl(WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(NMHDR* header);
    void OnCommand(int id);
    void OnEnter();
    void OnDropFiles(HDROP drop);
    void OnSettingChange(WPARAM action);
    void RunDialog(int id);

    void Refresh();
    void UpdateState();
    int InsertPosition() const;
    void FinishInsert(int selected, int position, int added);
    void AddFiles();
    void AddFolder();
    void Save();
    void PlaySelected();
    void Hide();

    int ButtonRowWidth() const;
    SIZE FrameSize(int clientWidth, int clientHeight) const;
};
