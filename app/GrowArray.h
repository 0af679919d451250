// The player's one container: a growable array of 32-bit elements (integers,
// wide-string pointers or Track pointers). It grows in fixed steps of 4, 32 and
// 64 slots and never frees what its elements point to: the holder does.
#pragma once
#include "app/Object.h"

// Releases count heap blocks, in the order given.
void FreeAll(int count, ...);

// Growth step for a given capacity: 4 below 16, 32 up to 255, 64 from 256 on.
int GrowStep(int capacity);

class GrowArrayBase : public Object {
public:
    GrowArrayBase();
    ~GrowArrayBase();

    int capacity;
    int count;
    DWORD* items;

    // Grows by one step when count has reached capacity. Returns false when the
    // heap could not grow the block; the caller then drops the element.
    bool EnsureRoom();
    // Grows the block at once to hold at least wanted elements, for edits
    // that add many; false, nothing changed, when the heap could not.
    bool Reserve(int wanted);
    void PushWord(DWORD element);
    void InsertWordAt(int index, DWORD element);
    void RemoveAt(int index);
    void Clear();
    DWORD WordAt(int index) const;
    int IndexOfWord(DWORD element) const;
};

template <class T>
class GrowArray : public GrowArrayBase {
    static_assert(sizeof(T) == 4, "GrowArray holds 32-bit elements");
public:
    void Push(T element) { PushWord((DWORD)element); }
    void InsertAt(int index, T element) { InsertWordAt(index, (DWORD)element); }
    T At(int index) const { return (T)WordAt(index); }
    int IndexOf(T element) const { return IndexOfWord((DWORD)element); }
};

struct Track;

// The three element kinds. What the strings and tracks point to belongs to
// the holder, which frees them before it clears or destroys the array.
typedef GrowArray<int> IntArray;
typedef GrowArray<wchar_t*> StringArray;
typedef GrowArray<Track*> TrackArray;
