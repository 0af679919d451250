// Placeholder until this part is written.
#include "playback/ShuffleRandom.h"
DWORD ShuffleRandom::state = 0;
DWORD ShuffleRandom::table[256];
void ShuffleRandom::Seed() {}
void ShuffleRandom::SeedFrom(const SYSTEMTIME&) {}
DWORD ShuffleRandom::Draw() { return 0; }
