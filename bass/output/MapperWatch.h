// The default output watch for waveOut's mapper, kept by a thread of its own in the multithreaded
// apartment for the device's life, so that neither the caller's thread nor the mixer's needs to
// hold the enumerator. Without it a new default is still taken up at the next opening.
#pragma once
#include "output/DefaultEndpointWatch.h"
#include "output/KeeperThread.h"

class MapperWatch {
public:
    MapperWatch() = default;
    MapperWatch(const MapperWatch &) = delete;
    MapperWatch &operator=(const MapperWatch &) = delete;
    ~MapperWatch();

    // Returns once the thread watches or has given up.
    void Start();
    bool Changed() const { return watch_.Changed(); }
    bool TakeChange() { return watch_.TakeChange(); }

private:
    static DWORD WINAPI ThreadProc(void *arg);
    void Main();

    KeeperThread thread_;
    DefaultEndpointWatch watch_;
};
