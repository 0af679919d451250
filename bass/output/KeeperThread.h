// A thread that sets up what it keeps, says it is ready, and keeps it until it is told to quit:
// the audio objects live on such threads, in the multithreaded apartment, for a device's life.
#pragma once
#include <windows.h>

class KeeperThread {
public:
    KeeperThread() = default;
    KeeperThread(const KeeperThread &) = delete;
    KeeperThread &operator=(const KeeperThread &) = delete;
    ~KeeperThread() { Stop(); }

    // Runs body(arg) on a new thread and returns once it said it is ready, or ended; false when
    // the thread could not be made.
    bool Start(LPTHREAD_START_ROUTINE body, void *arg)
    {
        quit_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!quit_ || !ready_)
            return false;
        thread_ = CreateThread(nullptr, 64 * 1024, body, arg, 0, nullptr);
        if (!thread_)
            return false;
        HANDLE waits[2] = {ready_, thread_};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        return true;
    }

    // For the thread: its set-up is done, or given up.
    void Ready() { SetEvent(ready_); }
    // For the thread: returns once Stop is called.
    void WaitForQuit() { WaitForSingleObject(quit_, INFINITE); }

    // Tells the thread to quit and waits for it to end. The owner calls it before its own
    // members go, as the thread may still use them.
    void Stop()
    {
        if (thread_) {
            SetEvent(quit_);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (quit_)
            CloseHandle(quit_);
        if (ready_)
            CloseHandle(ready_);
        quit_ = ready_ = nullptr;
    }

private:
    HANDLE thread_ = nullptr, quit_ = nullptr, ready_ = nullptr;
};
