// Runs the open dialog and the folder picker and hands back plain paths.
#include "module/FileDialogs.h"
#include "module/ModuleHeap.h"
#include "module/Texts.h"
#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

// The most an Explorer-style open dialog can fill: its size field is 16 bits.
static DWORD const PICK_BUFFER_UNITS = 65535;

wchar_t* JoinPickedFilesAlloc(const wchar_t* answer) {
    if (!answer || !answer[0]) return nullptr;
    const wchar_t* names = answer + lstrlenW(answer) + 1;
    if (!names[0]) {
        // One file: the answer is its full path.
        int length = lstrlenW(answer);
        wchar_t* list = static_cast<wchar_t*>(AllocZeroed((length + 2) * sizeof(wchar_t)));
        if (list) memcpy(list, answer, length * sizeof(wchar_t));
        return list;
    }
    int folder = lstrlenW(answer);
    // A drive's root comes with its backslash ("C:\"), any other folder without.
    bool slash = answer[folder - 1] != L'\\';
    SIZE_T units = 1;
    for (const wchar_t* name = names; *name; name += lstrlenW(name) + 1)
        units += folder + (slash ? 1 : 0) + lstrlenW(name) + 1;
    wchar_t* list = static_cast<wchar_t*>(AllocZeroed(units * sizeof(wchar_t)));
    if (!list) return nullptr;
    wchar_t* out = list;
    for (const wchar_t* name = names; *name; name += lstrlenW(name) + 1) {
        memcpy(out, answer, folder * sizeof(wchar_t));
        out += folder;
        if (slash) *out++ = L'\\';
        int length = lstrlenW(name);
        memcpy(out, name, length * sizeof(wchar_t));
        out += length + 1;
    }
    return list;
}

// Appends the dialog patterns for the extensions: "*.mp3;*.ogg". A piece
// without a leading dot names a whole file name, and stands as it is.
static wchar_t* AppendPatterns(wchar_t* out, const wchar_t* extensions) {
    bool first = true;
    const wchar_t* piece = extensions;
    for (const wchar_t* p = extensions;; ++p) {
        if (*p != L';' && *p != 0) continue;
        if (p > piece) {
            if (!first) *out++ = L';';
            if (*piece == L'.') *out++ = L'*';
            memcpy(out, piece, (p - piece) * sizeof(wchar_t));
            out += p - piece;
            first = false;
        }
        if (!*p) break;
        piece = p + 1;
    }
    return out;
}

wchar_t* BuildFileFilterAlloc(const wchar_t* extensions) {
    int length = lstrlenW(extensions);
    // Each piece gains at most a "*": the patterns are at most twice the text.
    SIZE_T units = lstrlenW(TEXT_FILE_FILTER_AUDIO) + 2 * (2 * length + 2) + lstrlenW(TEXT_FILE_FILTER_ALL) +
                   lstrlenW(TEXT_FILE_FILTER_ALL_PATTERN) + 8;
    wchar_t* filter = static_cast<wchar_t*>(AllocZeroed(units * sizeof(wchar_t)));
    if (!filter) return nullptr;
    bool any = false;
    for (const wchar_t* p = extensions; *p; ++p) any = any || *p != L';';
    wchar_t* out = filter;
    if (any) {
        lstrcpyW(out, TEXT_FILE_FILTER_AUDIO);
        out += lstrlenW(out);
        out = AppendPatterns(out, extensions);
        *out++ = L')';
        *out++ = 0;
        out = AppendPatterns(out, extensions);
        *out++ = 0;
    }
    lstrcpyW(out, TEXT_FILE_FILTER_ALL);
    out += lstrlenW(out) + 1;
    lstrcpyW(out, TEXT_FILE_FILTER_ALL_PATTERN);
    return filter;
}

wchar_t* PickFilesAlloc(HWND owner, const wchar_t* extensions) {
    wchar_t* answer = static_cast<wchar_t*>(AllocZeroed((PICK_BUFFER_UNITS + 1) * sizeof(wchar_t)));
    if (!answer) return nullptr;
    OPENFILENAMEW dialog;
    memset(&dialog, 0, sizeof(dialog));
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    wchar_t* filter = extensions ? BuildFileFilterAlloc(extensions) : nullptr;
    dialog.lpstrFilter = filter ? filter : TEXT_FILE_FILTER;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = answer;
    dialog.nMaxFile = PICK_BUFFER_UNITS;
    dialog.lpstrTitle = TEXT_ADDFILES_TITLE;
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                   OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    wchar_t* list = GetOpenFileNameW(&dialog) ? JoinPickedFilesAlloc(answer) : nullptr;
    FreeBlock(answer);
    FreeBlock(filter);
    return list;
}

// The Vista-style picker; null when the user cancelled or the dialog is not there.
static wchar_t* PickFolderModernAlloc(HWND owner, bool* shown) {
    *shown = false;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))))
        return nullptr;
    wchar_t* folder = nullptr;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(TEXT_ADDFOLDER_TITLE);
    *shown = true;
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
        wchar_t* name = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
            folder = DuplicateTextAlloc(name);
            CoTaskMemFree(name);
        }
        item->Release();
    }
    dialog->Release();
    return folder;
}

// The older folder browser, for systems without the picker above.
static wchar_t* PickFolderClassicAlloc(HWND owner) {
    BROWSEINFOW browse;
    memset(&browse, 0, sizeof(browse));
    browse.hwndOwner = owner;
    browse.lpszTitle = TEXT_ADDFOLDER_TITLE;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&browse);
    if (!picked) return nullptr;
    wchar_t path[MAX_PATH];
    wchar_t* folder = SHGetPathFromIDListW(picked, path) ? DuplicateTextAlloc(path) : nullptr;
    CoTaskMemFree(picked);
    return folder;
}

wchar_t* PickFolderAlloc(HWND owner) {
    // The player's thread may not have COM yet; both pickers need a single-threaded apartment.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    bool shown = false;
    wchar_t* folder = PickFolderModernAlloc(owner, &shown);
    if (!shown) folder = PickFolderClassicAlloc(owner);
    if (SUCCEEDED(com)) CoUninitialize();
    return folder;
}
