// One playlist entry: a path owned by the playlist and an id that is never reused.
#pragma once

struct Track {
    wchar_t* path;  // exactly as given when the track was added; owned
    int id;         // drawn from nextTrackId
};

// Process-wide id counter; the first track of a run gets 1.
extern int nextTrackId;
