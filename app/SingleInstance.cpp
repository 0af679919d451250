// One player per profile folder. The instance is keyed on the profile folder's
// full path, so that another copy of Kiv elsewhere, with a profile of its own,
// runs beside this one. The path goes into the names as a hash: an object name
// may not hold backslashes after its namespace and is limited in length, and
// a path is not. It is folded to upper case first, since Windows takes names
// that differ only in case for the same folder.
#include "app/SingleInstance.h"
#include "app/CommandLine.h"
#include "app/PathText.h"

void InstanceName(wchar_t* name)
{
    // FNV-1a, 64 bits, over the folded path's UTF-16 units.
    unsigned long long hash = 0xCBF29CE484222325ULL;
    wchar_t* profile = ProfilePath(L"");
    if (profile) {
        int length = lstrlenW(profile);
        CharUpperBuffW(profile, (DWORD)length);
        for (int i = 0; i < length; i++)
            hash = (hash ^ profile[i]) * 0x100000001B3ULL;
        FreeString(profile);
    }
    wsprintfW(name, L"Kiv-%08X%08X", (DWORD)(hash >> 32), (DWORD)hash);
}

int HandToRunningPlayer(const wchar_t* request, DWORD units)
{
    wchar_t name[INSTANCE_NAME_UNITS];
    InstanceName(name);
    wchar_t mutexName[INSTANCE_NAME_UNITS + 6];
    wsprintfW(mutexName, L"Local\\%s", name);
    // The mutex decides, also between two started at once: one creates it
    // and owns it for its life; the other finds it taken. Without a mutex
    // at all this process plays: two players beat none.
    HANDLE mutex = CreateMutexW(0, TRUE, mutexName);
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS)
        return -1;
    COPYDATASTRUCT copy;
    copy.dwData = OPEN_REQUEST_MAGIC;
    copy.cbData = units * sizeof(wchar_t);
    copy.lpData = (void*)request;
    // The first may still be starting: its window comes at once, but it takes
    // requests only once its list is loaded, and refuses them until then.
    DWORD start = GetTickCount();
    do {
        // Owned now, or left behind by a player that ended: this one plays.
        DWORD wait = WaitForSingleObject(mutex, 50);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
            return -1;
        HWND first = FindWindowW(L"Kiv", name);
        DWORD_PTR taken = 0;
        if (first && request) {
            DWORD pid = 0;
            GetWindowThreadProcessId(first, &pid);
            // Lets the playlist window it may show come to the front.
            AllowSetForegroundWindow(pid);
            if (SendMessageTimeoutW(first, WM_COPYDATA, 0, (LPARAM)&copy, SMTO_NORMAL, 5000, &taken) && taken == 1)
                return 0;
        }
    } while (GetTickCount() - start < 30000);
    return 1;
}
