// windowpeek: a console tool the module's end-to-end test runs under Wine to
// read the playlist window of a running player from outside: its windows, the
// rows of its list with their places on the screen, its status bar and its
// buttons. Every command prints lines and exits 0, or 1 when the thing looked
// for is not there, 2 on bad usage.
//
//   window HOST CLASS       visible top-level window of that class in HOST's process
//   titled HOST TITLE       visible top-level window with that title, and its Edit
//   rows WINDOW             "rows N", then "row I X Y|number|name|folder|..." per row, every
//                           column by its number (title, artist, album, length follow)
//   status WINDOW           the parts of the status bar, "|" between them
//   lines WINDOW            "lines N", "line I|text" per line of its list box, "selected I"
//   control WINDOW TEXT     a child window with that text and its rectangle
//   settext WINDOW TEXT     sets the text of a window (an Edit of a dialog)
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace {

void PrintUtf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, 0, 0, 0, 0);
    std::string out(size > 0 ? size : 1, 0);
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, 0, 0);
    fputs(out.c_str(), stdout);
}

HWND Handle(const wchar_t* text)
{
    return (HWND)(ULONG_PTR)wcstoul(text, 0, 0);
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {0};
    GetWindowTextW(window, text, 512);
    return text;
}

void PrintRect(const char* what, HWND window)
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    printf("%s 0x%08lx %ld %ld %ld %ld title=", what, (unsigned long)(ULONG_PTR)window,
           rect.left, rect.top, rect.right, rect.bottom);
    PrintUtf8(TextOf(window));
    printf("\n");
}

struct Search {
    DWORD pid;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM parameter)
{
    Search* search = (Search*)parameter;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window))
        return TRUE;
    wchar_t text[256] = {0};
    if (search->className && (!GetClassNameW(window, text, 256) || lstrcmpW(text, search->className)))
        return TRUE;
    if (search->title && lstrcmpW(TextOf(window).c_str(), search->title))
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindTopLevel(HWND host, const wchar_t* className, const wchar_t* title)
{
    Search search = {0, className, title, 0};
    GetWindowThreadProcessId(host, &search.pid);
    if (search.pid)
        EnumWindows(MatchTopLevel, (LPARAM)&search);
    return search.found;
}

BOOL CALLBACK MatchChild(HWND window, LPARAM parameter)
{
    Search* search = (Search*)parameter;
    wchar_t text[256] = {0};
    if (!IsWindowVisible(window))
        return TRUE;
    if (search->className && (!GetClassNameW(window, text, 256) || lstrcmpiW(text, search->className)))
        return TRUE;
    if (search->title && lstrcmpW(TextOf(window).c_str(), search->title))
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindChild(HWND parent, const wchar_t* className, const wchar_t* title)
{
    Search search = {0, className, title, 0};
    EnumChildWindows(parent, MatchChild, (LPARAM)&search);
    return search.found;
}

// A block in the player's process: the list view and the status bar take
// and fill their records in the memory of the process they belong to.
class RemoteBlock {
public:
    RemoteBlock(HWND window, SIZE_T size) : process(0), address(0)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process)
            address = (char*)VirtualAllocEx(process, 0, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBlock()
    {
        if (address)
            VirtualFreeEx(process, address, 0, MEM_RELEASE);
        if (process)
            CloseHandle(process);
    }
    bool Write(SIZE_T offset, const void* data, SIZE_T size)
    {
        return address && WriteProcessMemory(process, address + offset, data, size, 0);
    }
    bool Read(SIZE_T offset, void* data, SIZE_T size)
    {
        return address && ReadProcessMemory(process, address + offset, data, size, 0);
    }

    HANDLE process;
    char* address;
};

std::wstring Cell(HWND list, RemoteBlock& memory, int row, int column)
{
    LVITEMW item;
    ZeroMemory(&item, sizeof(item));
    item.iSubItem = column;
    item.pszText = (wchar_t*)(memory.address + 1024);
    item.cchTextMax = 1024;
    wchar_t text[1024] = {0};
    if (!memory.Write(0, &item, sizeof(item)))
        return L"";
    SendMessageW(list, LVM_GETITEMTEXTW, row, (LPARAM)memory.address);
    memory.Read(1024, text, sizeof(text) - sizeof(wchar_t));
    return text;
}

int Rows(HWND window)
{
    HWND list = FindChild(window, WC_LISTVIEWW, 0);
    if (!list)
        return 1;
    RemoteBlock memory(list, 8192);
    int rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    HWND header = (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0);
    int columns = header ? (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 3;
    if (columns < 3)
        columns = 3;
    printf("rows %d\n", rows);
    for (int row = 0; row < rows; row++) {
        RECT bounds = {LVIR_LABEL, 0, 0, 0};
        POINT middle = {0, 0};
        if (memory.Write(0, &bounds, sizeof(bounds)) &&
            SendMessageW(list, LVM_GETITEMRECT, row, (LPARAM)memory.address) &&
            memory.Read(0, &bounds, sizeof(bounds))) {
            middle.x = (bounds.left + bounds.right) / 2;
            middle.y = (bounds.top + bounds.bottom) / 2;
            ClientToScreen(list, &middle);
        }
        printf("row %d %ld %ld|", row, middle.x, middle.y);
        // Every column by its number, whatever order the header shows them in.
        std::wstring cells = Cell(list, memory, row, 0);
        for (int column = 1; column < columns; column++)
            cells += L"|" + Cell(list, memory, row, column);
        PrintUtf8(cells);
        printf("\n");
    }
    return 0;
}

// The list's column headers by column number: the middle of each on screen,
// and the sort arrow it shows (up, down or none).
int Headers(HWND window)
{
    HWND list = FindChild(window, WC_LISTVIEWW, 0);
    HWND header = list ? (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0) : 0;
    if (!header)
        return 1;
    RemoteBlock memory(header, 4096);
    int columns = (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0);
    for (int column = 0; column < columns; column++) {
        RECT bounds = {0, 0, 0, 0};
        POINT middle = {0, 0};
        if (SendMessageW(header, HDM_GETITEMRECT, column, (LPARAM)memory.address) &&
            memory.Read(0, &bounds, sizeof(bounds))) {
            middle.x = (bounds.left + bounds.right) / 2;
            middle.y = (bounds.top + bounds.bottom) / 2;
            ClientToScreen(header, &middle);
        }
        HDITEMW item;
        ZeroMemory(&item, sizeof(item));
        item.mask = HDI_FORMAT;
        const char* arrow = "none";
        if (memory.Write(0, &item, sizeof(item)) && SendMessageW(header, HDM_GETITEMW, column, (LPARAM)memory.address) &&
            memory.Read(0, &item, sizeof(item)))
            arrow = (item.fmt & HDF_SORTUP) ? "up" : (item.fmt & HDF_SORTDOWN) ? "down" : "none";
        printf("header %d %ld %ld %s\n", column, middle.x, middle.y, arrow);
    }
    return 0;
}

int Status(HWND window)
{
    HWND status = FindChild(window, STATUSCLASSNAMEW, 0);
    if (!status)
        return 1;
    RemoteBlock memory(status, 4096);
    int parts = (int)SendMessageW(status, SB_GETPARTS, 0, 0);
    std::wstring line;
    for (int part = 0; part < parts; part++) {
        wchar_t text[1024] = {0};
        if (LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, part, 0)) < 1000) {
            SendMessageW(status, SB_GETTEXTW, part, (LPARAM)memory.address);
            memory.Read(0, text, sizeof(text) - sizeof(wchar_t));
        }
        if (part)
            line += L"|";
        line += text;
    }
    PrintUtf8(line);
    printf("\n");
    return 0;
}

// A list box's strings come back through the system, which copies them across
// processes for the standard controls' own messages.
int Lines(HWND window)
{
    HWND list = FindChild(window, L"ListBox", 0);
    if (!list)
        return 1;
    int lines = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
    printf("lines %d\n", lines);
    for (int line = 0; line < lines; line++) {
        wchar_t text[1024] = {0};
        if (SendMessageW(list, LB_GETTEXTLEN, line, 0) < 1000)
            SendMessageW(list, LB_GETTEXT, line, (LPARAM)text);
        printf("line %d|", line);
        PrintUtf8(text);
        printf("\n");
    }
    printf("selected %d\n", (int)SendMessageW(list, LB_GETCURSEL, 0, 0));
    return 0;
}

// The visible direct children of a window: class and screen rectangle, one a line.
int Children(HWND window)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        wchar_t cls[64];
        RECT rect = {0, 0, 0, 0};
        if (!GetClassNameW(child, cls, 64))
            cls[0] = 0;
        GetWindowRect(child, &rect);
        printf("child ");
        PrintUtf8(cls);
        printf(" %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    }
    return 0;
}

int Usage()
{
    fputs("usage: windowpeek window HOST CLASS | titled HOST TITLE | rows WINDOW | headers WINDOW | status WINDOW\n"
          "       | lines WINDOW | control WINDOW TEXT | settext WINDOW TEXT | children WINDOW\n", stderr);
    return 2;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    setvbuf(stdout, 0, _IONBF, 0);
    if (argc < 3)
        return Usage();
    const wchar_t* command = argv[1];
    HWND window = Handle(argv[2]);
    if (!lstrcmpW(command, L"window") && argc > 3) {
        HWND found = FindTopLevel(window, argv[3], 0);
        if (!found) {
            printf("none\n");
            return 1;
        }
        PrintRect("window", found);
        return 0;
    }
    if (!lstrcmpW(command, L"titled") && argc > 3) {
        HWND found = FindTopLevel(window, 0, argv[3]);
        if (!found) {
            printf("none\n");
            return 1;
        }
        PrintRect("window", found);
        HWND edit = FindChild(found, L"Edit", 0);
        if (edit)
            PrintRect("edit", edit);
        HWND focus = 0;
        GUITHREADINFO gui;
        ZeroMemory(&gui, sizeof(gui));
        gui.cbSize = sizeof(gui);
        if (GetGUIThreadInfo(GetWindowThreadProcessId(found, 0), &gui))
            focus = gui.hwndFocus;
        printf("focus 0x%08lx\n", (unsigned long)(ULONG_PTR)focus);
        return 0;
    }
    if (!lstrcmpW(command, L"rows"))
        return Rows(window);
    if (!lstrcmpW(command, L"children"))
        return Children(window);
    if (!lstrcmpW(command, L"headers"))
        return Headers(window);
    if (!lstrcmpW(command, L"status"))
        return Status(window);
    if (!lstrcmpW(command, L"lines"))
        return Lines(window);
    if (!lstrcmpW(command, L"control") && argc > 3) {
        HWND found = FindChild(window, 0, argv[3]);
        if (!found) {
            printf("none\n");
            return 1;
        }
        PrintRect("control", found);
        return 0;
    }
    if (!lstrcmpW(command, L"settext") && argc > 3) {
        DWORD_PTR result = 0;
        BOOL ok = SendMessageTimeoutW(window, WM_SETTEXT, 0, (LPARAM)argv[3], SMTO_ABORTIFHUNG, 10000, &result) != 0;
        printf("settext %d\n", ok && result ? 1 : 0);
        return ok && result ? 0 : 1;
    }
    return Usage();
}
