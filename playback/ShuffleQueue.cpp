// Placeholder until this part is written.
#include "playback/ShuffleQueue.h"
ShuffleQueue::~ShuffleQueue() {}
void ShuffleQueue::Refill(int) {}
int ShuffleQueue::Pop() { return -1; }
void ShuffleQueue::Shuffle() {}
