// The format of a track's line: the format is cut into plain runs and fields, and a plain run
// goes with the field after it, as its separator, so a missing field takes its run along.
#include "TrackText.h"

namespace {

struct Writer {
    TagChar *out;
    int capacity;
    int length;
    bool full;

    void Put(const TagChar *s, int n)
    {
        for (int i = 0; i < n && !full; i++) {
            // Room for the terminator, and never half of a surrogate pair.
            int need = (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n) ? 2 : 1;
            if (length + need >= capacity) {
                full = true;
                break;
            }
            out[length++] = s[i];
            if (need == 2)
                out[length++] = s[++i];
        }
    }
};

int Length(const TagChar *s)
{
    int n = 0;
    while (s[n])
        n++;
    return n;
}

bool Same(const TagChar *s, int n, const char *name)
{
    int i = 0;
    for (; i < n && name[i]; i++)
        if (s[i] != (TagChar)name[i])
            return false;
    return i == n && !name[i];
}

// The field named by s[0..n), or null when it is no field's name.
const TagChar *Field(const TrackInfo &info, const TagChar *fileName, const TagChar *s, int n)
{
    if (Same(s, n, "title"))
        return info.title;
    if (Same(s, n, "artist"))
        return info.artist;
    if (Same(s, n, "album"))
        return info.album;
    if (Same(s, n, "track"))
        return info.track;
    if (Same(s, n, "filename"))
        return fileName;
    return nullptr;
}

// From at, the next field of the format: its start, its end (after the closing percent
// sign) and its text; false when no field follows.
bool NextField(const TrackInfo &info, const TagChar *fileName, const TagChar *at, const TagChar **start,
               const TagChar **end, const TagChar **text)
{
    for (; *at; at++) {
        if (*at != '%')
            continue;
        const TagChar *close = at + 1;
        while (*close && *close != '%')
            close++;
        if (!*close)
            return false;
        const TagChar *value = Field(info, fileName, at + 1, (int)(close - at - 1));
        if (value) {
            *start = at;
            *end = close + 1;
            *text = value;
            return true;
        }
        // Not a field: its closing sign may open the next one.
        at = close - 1;
    }
    return false;
}

}  // namespace

int FormatTrackText(const TrackInfo &info, const TagChar *fileName, const TagChar *format, TagChar *out,
                    int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    out[0] = 0;
    if (!format || !*format)
        return 0;
    static const TagChar kNone[1] = {0};
    if (!fileName)
        fileName = kNone;
    Writer w = {out, capacity, 0, false};
    const TagChar *at = format;
    bool hadField = false;      // a field came before the plain run at `at`
    bool lastPresent = false;   // and it had text
    bool anyPresent = false;
    for (;;) {
        const TagChar *start, *end, *text;
        bool more = NextField(info, fileName, at, &start, &end, &text);
        const TagChar *runEnd = more ? start : at + Length(at);
        bool present = more && text[0];
        // Before a field: kept when that field has text and so has one before it, or
        // when it is the first field. After the last field: kept when that one has text.
        bool keep = more ? present && (anyPresent || !hadField) : !hadField || lastPresent;
        if (keep)
            w.Put(at, (int)(runEnd - at));
        if (!more)
            break;
        if (present) {
            w.Put(text, Length(text));
            anyPresent = true;
        }
        hadField = true;
        lastPresent = present;
        at = end;
    }
    if (hadField && !anyPresent)
        w.length = 0;
    out[w.length] = 0;
    return w.length;
}
