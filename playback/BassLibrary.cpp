// Placeholder until this part is written.
#include "playback/BassLibrary.h"
BassLibrary::BassLibrary() : module(0) {}
BassLibrary::~BassLibrary() {}
bool BassLibrary::Ensure() { return false; }
