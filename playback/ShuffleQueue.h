// Track indices still to be drawn in shuffle mode; the draw takes the last one.
#pragma once
#include "app/GrowArray.h"

class ShuffleQueue : public Object {
public:
    ~ShuffleQueue();

    IntArray entries;

    void Refill(int n);
    int Pop();
    int IndexOf(int value) const { return entries.IndexOf(value); }
    void Shuffle();
    // count tracks were put in at position: the entries go on naming the same tracks.
    void FollowInsert(int position, int count);
};
