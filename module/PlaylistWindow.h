// The playlist window: the track list, a row of buttons for adding, saving and
// the transport, a menu bar and a status bar. One exists per process, from
// PLUGIN_ATTACH to PLUGIN_DETACH; closing it only hides it.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include "module/ActivationContext.h"
#include "module/EditHistory.h"
#include "module/MissingFiles.h"
#include "module/HostCloseWatch.h"
#include "module/HostLink.h"
#include "module/PositionBar.h"
#include "module/TagReaderThread.h"
#include "module/TrackInfoCache.h"
#include "module/TrackListView.h"
#include "module/TrackTable.h"

class PlaylistWindow {
public:
    bool Attach(HINSTANCE instance, HWND host);  // false, with nothing left behind, when it cannot be made
    void Detach();
    void Show();
    void OnTrackStarted(int index);
    void OnTracksChanged();  // the host's notice that the list was edited

private:
    enum { BUTTON_COUNT = 8, FILE_BUTTON_COUNT = 3 };

    HINSTANCE instance;
    HostLink host;
    TrackTable tracks;
    TrackInfoCache tags;       // the tracks' tags, filled by tagReader
    TagReaderThread tagReader;
    wchar_t* tagsFile;         // the tags cache file's path; null for none
    HostCloseWatch hostClose;  // the player's close, which comes without a detach
    TrackListView list;
    PositionBar bar;
    ActivationContext context;
    ATOM windowClass;
    HWND window;
    HWND status;
    HWND buttons[BUTTON_COUNT];
    HWND lastFocus;
    HFONT font;
    HFONT boldFont;
    HACCEL accelerators;
    HACCEL textAccelerators;  // while the filter box has the focus
    HWND filterBox;           // the filter above the list; hidden until Ctrl+F
    int lineHeight;
    int charWidth;
    int dpi;  // of the monitor the window is on; the fonts and sizes are made for it
    int buttonWidths[BUTTON_COUNT];
    wchar_t notice[64];  // the outcome of the user's last action, shown in the status bar
    EditHistory history;
    MissingCheck check;
    bool editing;        // one of our own edit requests runs: its notice is no news
    int editSerial;      // counts the list's changes, to tell a stale check
    bool dragging;       // selected rows are being dragged within the list
    int dropPosition;    // where they would go: before this row (RowCount: at the end)
    int sortedBy;        // the sort command the list is in the order of (its header's mark); 0 for none
    bool sortedDescending;
    int pendingSort;     // a sort by the tags waiting for them to be read; 0 for none
    bool pendingDescending;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    bool CreateFonts();
    void SaveTags();
    static void OnHostClosing(void* self);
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
    LRESULT OnSeekKey(WPARAM key, HWND focus);
    void FollowPosition(bool on);
    void OnDpiChanged(int newDpi, const RECT* suggested);
    void TakeUpFonts(HFONT oldFont, HFONT oldBold);
    void RunDialog(int id);

    void Refresh();
    void UpdateState();
    void OnTagsRead();
    int InsertPosition() const;
    void FinishInsert(int selected, int position, int added);
    void AddFiles();
    void AddFolder();
    void Save();
    void PlaySelected();
    void Hide();

    // Editing (PlaylistEdits.cpp).
    void ShowContextMenu(LPARAM at);
    void RemoveSelected();
    void RemoveMissing();
    void OnMissingProgress(int done);
    void OnMissingDone();
    void RemoveDuplicates();
    void ClearAll();
    void MoveSelected(int delta, int position = 0);  // delta -1 up, 1 down; 0: before position
    void Sort(int id, bool descending = false);
    void SortByColumn(int column);
    void OnTagsReadForSort();
    void ForgetSort();
    void FollowTags();
    void Undo();
    void Redo();
    void Step(bool forward);
    void ForgetSteps();
    void RecordInsert(int position, int added);
    // One edit, in the host and then in our table; false when the host refused.
    bool TakeOut(const int* ascending, int n, wchar_t** out);
    bool PutIn(const int* positions, int n, wchar_t** in);
    bool Reorder(const int* order);
    bool Apply(EditStep& step, bool forward);
    bool InStep();             // false, after reloading, when the host's list is not ours
    void AfterEdit(const wchar_t* text, int number);
    void Resync();
    void SelectReordered(const int* order, const int* selected, int n);
    int* SelectedRowsAlloc(int* n) const;
    int* OrderOfRows(const int* rowOrder) const;
    void MoveRows(int* rowOrder, const int* selected, int n);
    void RemoveSet(int* ascending, int n);
    void ShowFilter();
    void HideFilter();
    void OnFilterChanged();
    void BeginDrag();
    void OnDragMove(POINT atScreen);
    void EndDrag(bool drop);
    int DropPositionAt(POINT inList) const;

    int ButtonRowWidth() const;
    int GroupWidth(int first, int end) const;
    SIZE FrameSize(int clientWidth, int clientHeight) const;
};
