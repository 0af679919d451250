// The shuffle queue: track indices still to be drawn in play mode 2, and the
// shuffle that orders them with ShuffleRandom.
#include "playback/ShuffleQueue.h"
#include "playback/ShuffleRandom.h"

ShuffleQueue::~ShuffleQueue()
{
    entries.Clear();
}

void ShuffleQueue::Refill(int n)
{
    entries.Clear();
    for (int i = 0; i < n; i++)
        entries.Push(i);
    Shuffle();
}

int ShuffleQueue::Pop()
{
    if (entries.count <= 0)
        return -1;
    int last = entries.count - 1;
    int value = entries.At(last);
    entries.RemoveAt(last);
    return value;
}

// Three passes of n + 1 turns; each turn draws r below n - 1 (unsigned, so an
// empty queue divides by 0xFFFFFFFF) and swaps positions i and r while i < n.
// A queue of one entry costs no draw.
void ShuffleQueue::Shuffle()
{
    int n = entries.count;
    if (n == 1)
        return;
    DWORD divisor = (DWORD)(n - 1);
    for (int pass = 0; pass < 3; pass++) {
        for (int i = 0; i <= n; i++) {
            DWORD r = ShuffleRandom::Draw() % divisor;
            if (i < n) {
                DWORD swapped = entries.items[i];
                entries.items[i] = entries.items[r];
                entries.items[r] = swapped;
            }
        }
    }
}

void ShuffleQueue::FollowInsert(int position, int count)
{
    for (int i = 0; i < entries.count; i++) {
        if ((int)entries.items[i] >= position)
            entries.items[i] += (DWORD)count;
    }
}
