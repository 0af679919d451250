// The undo and redo steps of the playlist window.
#include "module/EditHistory.h"
#include "module/ModuleHeap.h"
#include <string.h>

void EditHistory::Free(EditStep& step) {
    // The path strings are freed only while the step owns them; the arrays go in either case.
    if (step.paths && step.pathsOut)
        for (int i = 0; i < step.count; ++i) FreeBlock(step.paths[i]);
    FreeBlock(step.paths);
    FreeBlock(step.indices);
    memset(&step, 0, sizeof(step));
}

void EditHistory::Push(EditStep step) {
    while (count > done) Free(steps[--count]);
    // The redo steps are gone, so done equals count here: at 64 the oldest step goes, both drop to
    // 63, and the new step lands in steps[63].
    if (count == STEPS) {
        Free(steps[0]);
        memmove(steps, steps + 1, (STEPS - 1) * sizeof(EditStep));
        --count;
        --done;
    }
    steps[count++] = step;
    done = count;
}

EditStep* EditHistory::ToUndo() {
    return done > 0 ? &steps[done - 1] : nullptr;
}

EditStep* EditHistory::ToRedo() {
    return done < count ? &steps[done] : nullptr;
}

void EditHistory::Clear() {
    while (count > 0) Free(steps[--count]);
    done = 0;
}
