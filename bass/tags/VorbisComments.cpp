// Vorbis comments, as Ogg Vorbis, Ogg Opus and FLAC carry them: NAME=value pairs in UTF-8.
// Each comment's length is read first and a comment that is not wanted (album art above all)
// is skipped by it; the count of comments is only believed as far as the bytes go.
#include "TagReaders.h"
#include <string.h>

namespace {

const size_t kNameBytes = 32;  // wanted names are shorter; a longer one is no field of ours

bool NameIs(const uint8_t *p, size_t n, const char *name)
{
    size_t k = 0;
    for (; k < n && name[k]; k++) {
        uint8_t a = p[k] >= 'a' && p[k] <= 'z' ? (uint8_t)(p[k] - 32) : p[k];
        if (a != (uint8_t)name[k])
            return false;
    }
    return k == n && name[k] == 0;
}

bool CommentField(const uint8_t *p, size_t n, TagField &field)
{
    if (NameIs(p, n, "TITLE")) field = kFieldTitle;
    else if (NameIs(p, n, "ARTIST")) field = kFieldArtist;
    else if (NameIs(p, n, "ALBUM")) field = kFieldAlbum;
    else if (NameIs(p, n, "ALBUMARTIST") || NameIs(p, n, "ALBUM ARTIST") || NameIs(p, n, "ALBUM_ARTIST"))
        field = kFieldAlbumArtist;
    else if (NameIs(p, n, "TRACKNUMBER")) field = kFieldTrack;
    else if (NameIs(p, n, "DATE") || NameIs(p, n, "YEAR")) field = kFieldYear;
    else return false;
    return true;
}

}  // namespace

void ReadVorbisComments(TagContext &c, TagStream &s)
{
    uint8_t n4[4];
    if (!s.Read(n4, 4) || !s.Skip(TagLe32(n4)) || !s.Read(n4, 4))
        return;
    uint32_t count = TagLe32(n4);
    uint8_t text[kTextReadBytes];
    for (uint32_t i = 0; i < count; i++) {
        if (!s.Read(n4, 4))
            return;
        uint32_t len = TagLe32(n4);
        size_t head = len < kNameBytes ? len : kNameBytes;
        if (!s.Read(text, head))
            return;
        const uint8_t *eq = (const uint8_t *)memchr(text, '=', head);
        TagField field;
        uint64_t rest = len - head;
        if (eq && len <= kMaxTextItemBytes && CommentField(text, eq - text, field) && FieldIsEmpty(c, field)) {
            size_t more = rest < sizeof text - head ? (size_t)rest : sizeof text - head;
            if (!s.Read(text + head, more))
                return;
            rest -= more;
            size_t valueAt = eq + 1 - text;
            SetTagText(c, field, kEncodingUtf8, text + valueAt, head + more - valueAt);
        }
        if (rest && !s.Skip(rest))
            return;
    }
}
