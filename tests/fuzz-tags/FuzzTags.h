// What every tag reader fuzz target shares: one read of the input as a file, by one reader,
// under the code page that the input's first byte picks (932 or 1252), and the promises of
// the record checked afterwards, so a broken text is a finding and not only a crash.
#pragma once
#include "TagHeap.h"
#include "TagReaders.h"
#include <stdlib.h>
#include <string.h>

static void CheckText(const TagChar *s, int cap)
{
    int n = 0;
    while (n < cap && s[n])
        n++;
    if (n == cap)
        abort();  // no terminator within the field
    for (int i = 0; i < n; i++) {
        TagChar u = s[i];
        if (u < 0x20)
            abort();  // control characters are made spaces
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                abort();
            i++;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            abort();
        }
    }
    if (n > 0 && (s[0] == ' ' || s[n - 1] == ' '))
        abort();  // trimmed
}

template <typename Reader>
static int FuzzOne(const uint8_t *data, size_t size, Reader read)
{
    TrackInfo info;
    memset(&info, 0, sizeof info);
    MemorySource src(data, size);
    TagContext c;
    c.src = &src;
    c.size = size;
    c.codePage = size > 0 && (data[0] & 1) ? 932 : 1252;
    c.info = &info;
    c.scratch = nullptr;
    c.scratchBytes = 0;
    read(c);
    TagFree(c.scratch);
    CheckText(info.title, kTagTextUnits);
    CheckText(info.artist, kTagTextUnits);
    CheckText(info.album, kTagTextUnits);
    CheckText(info.albumArtist, kTagTextUnits);
    CheckText(info.track, kTagShortUnits);
    CheckText(info.year, kTagShortUnits);
    if ((info.flags & kTrackLengthExact) && (info.sampleRate == 0 || !(info.flags & kTrackLengthKnown)))
        abort();
    // The whole reader too, as the library calls it.
    TrackInfo whole;
    ReadTrackInfo(src, c.codePage, whole);
    CheckText(whole.title, kTagTextUnits);
    CheckText(whole.artist, kTagTextUnits);
    return 0;
}
