// The window's edits, kept for Ctrl+Z and Ctrl+Y in memory only: the last
// STEPS of them. A step is a new order of the list, or tracks taken out or put
// in at ascending positions; the paths of tracks out of the list live in it.
#pragma once
#include <windows.h>

struct EditStep {
    enum Kind { REORDER, REMOVE, INSERT };
    Kind kind;
    int count;        // entries in indices
    int* indices;     // REORDER: the new order of old indices; else ascending positions
    wchar_t** paths;  // REMOVE and INSERT: count paths, owned while out of the list
    bool pathsOut;    // the paths are out of the list (and owned here)
};

class EditHistory {
public:
    enum { STEPS = 64 };

    // Takes the step over; the steps that could be redone go. False, the
    // step freed, when memory ran out.
    void Push(EditStep step);
    EditStep* ToUndo();  // the step Undo would take back, or null
    EditStep* ToRedo();
    void Undone() { --done; }
    void Redone() { ++done; }
    void Clear();

private:
    EditStep steps[STEPS];
    int count;
    int done;  // steps[0..done) are in effect
    static void Free(EditStep& step);
};
