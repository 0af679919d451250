// The shuffle's own pseudo-random generator, seeded once from the local time.
#pragma once
#include <windows.h>

class ShuffleRandom {
public:
    static DWORD state;
    static DWORD table[256];

    static void Seed();
    static void SeedFrom(const SYSTEMTIME& time);
    static DWORD Draw();
};
