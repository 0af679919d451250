// Test entry: runs the tests, or one of the child roles the tests start.
#include "SaveLoop.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

int main(int argc, char** argv)
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args && count >= 4 && lstrcmpW(args[1], L"--save-loop") == 0)
        return RunSaveLoop(args[2], args[3]);
    if (args && count >= 3 && lstrcmpW(args[1], L"--first-track-id") == 0)
        return RunFirstTrackId(args[2]);
    LocalFree(args);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
