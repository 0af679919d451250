// The track menu: up to menuTracks items around the current track.
#pragma once
#include "app/Object.h"

class TrackMenu : public Object {
public:
    // at: the top-left corner in screen pixels, null for the cursor.
    void Show(const POINT* at = 0);
    void AppendItem(HMENU menu, int index);

    // The listed range for n tracks, current c and menu size m, within the
    // tracks whose command id fits 16 bits; false when there is nothing to
    // list, or when the current track lies past those.
    static bool ComputeRange(int n, int c, int m, int* first, int* last);
};
