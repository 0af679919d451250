// What the engine and its mixer thread share to start, wake and end the thread.
#pragma once
#include <windows.h>

class Engine;

struct MixerThreadState {
    Engine *engine;
    HANDLE thread;
    HMODULE library;  // the thread's own reference on the library
    HANDLE wake;
    bool quit;
};
