// The sync thread's state: the queue of notices the mixer leaves for it, and the procedure it is
// running, which RemoveSync and StreamFree on other threads wait for.
#pragma once
#include "engine/Stream.h"
#include <windows.h>

class Engine;

struct EndNotice {
    DWORD stream;
    DWORD generation;
    SyncKind kind;
    EndNotice *next;
};

struct SyncThreadState {
    Engine *engine;
    HANDLE thread;
    HMODULE library;  // the thread's own reference on the library
    DWORD threadId;
    HANDLE wake;
    HANDLE idle;          // set while no procedure runs
    bool quit;
    bool orphaned;        // the engine let go of this thread while it ran a procedure; it frees itself
    EndNotice *first, *last;
    DWORD firingSync, firingStream;
};
