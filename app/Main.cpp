// Entry point of kiv.exe. There is no C runtime start-up: the command line is
// not read and the App is never destroyed, the process just ends.
#include "app/App.h"

extern "C" void KivEntry()
{
    App* app = CreateApp();
    if (!app)
        ExitProcess(1);
    theApp = app;
    ExitProcess((UINT)app->Run());
}
