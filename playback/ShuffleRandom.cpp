// The shuffle's own generator: a 28-bit linear congruential state mixed through
// a table of 256 words, seeded once from the local time.
#include "playback/ShuffleRandom.h"

DWORD ShuffleRandom::state = 0;
DWORD ShuffleRandom::table[256];

static DWORD const MULTIPLIER = 69069;
static DWORD const TABLE_INCREMENT = 3577;
static DWORD const DRAW_INCREMENT = 328301;
static DWORD const MASK = 0x0FFFFFFF;

void ShuffleRandom::Seed()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    SeedFrom(now);
}

void ShuffleRandom::SeedFrom(const SYSTEMTIME& time)
{
    DWORD s = (DWORD)time.wDay * (DWORD)time.wHour * (DWORD)time.wMonth * (DWORD)time.wYear
        + (DWORD)time.wMilliseconds + (DWORD)time.wSecond + (DWORD)time.wMinute;
    for (int k = 0; k < 256; k++) {
        s = (s * MULTIPLIER + TABLE_INCREMENT) & MASK;
        table[k] = s;
    }
    state = s;
}

DWORD ShuffleRandom::Draw()
{
    state = (state * MULTIPLIER + DRAW_INCREMENT) & MASK;
    return state * table[state & 0xFF];
}
