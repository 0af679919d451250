// A line of text about a track from a format with fields in it ("%artist% - %title%"), for
// the player's notice and anything else that names a track in one line.
#pragma once
#include "TrackInfo.h"

// Writes the text of format for info into out (capacity units, terminator included), cut at
// a character boundary when it does not fit, and returns its length in units. Fields:
// %title% %artist% %album% %track% %filename% (fileName, the track's file name). The text
// before a field is its separator: written when the field has text and some field before it
// had (before the first field: when that one has text); the text after the last field goes
// with that field. So a missing field takes its separator with it. Anything else between percent signs is plain text. Returns 0,
// with out empty, when every field of the format is missing (the caller then shows the file
// name), when the format is empty, and when out has no room.
int FormatTrackText(const TrackInfo &info, const TagChar *fileName, const TagChar *format, TagChar *out,
                    int capacity);
