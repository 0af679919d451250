// Entry point of kiv.exe. There is no C runtime start-up: the command line is
// read here, for a player of this profile that already runs or for this one,
// and the App is never destroyed, the process just ends. KivEntry is the one
// function called from outside: the rest of kiv.exe is built as a whole program.
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"

#ifdef __GNUC__
#define KIV_CALLED_FROM_OUTSIDE __attribute__((externally_visible))
#else
#define KIV_CALLED_FROM_OUTSIDE
#endif

extern "C" KIV_CALLED_FROM_OUTSIDE void KivEntry()
{
    DWORD units = 0;
    wchar_t* request = BuildOpenRequest(&units);
    int handed = HandToRunningPlayer(request, units);
    if (handed >= 0)
        ExitProcess((UINT)handed);
    App* app = CreateApp();
    if (!app)
        ExitProcess(1);
    theApp = app;
    app->openRequest = request;
    app->openRequestUnits = units;
    ExitProcess((UINT)app->Run());
}
