// What the format readers share: the state of one read, the fields they fill in and the
// limits that keep a hostile file cheap.
#pragma once
#include "ByteSource.h"
#include "TagBytes.h"
#include "TrackInfo.h"

enum TagField { kFieldTitle, kFieldArtist, kFieldAlbum, kFieldAlbumArtist, kFieldTrack, kFieldYear };

enum TagEncoding {
    kEncodingDeclaredLatin1,  // Latin-1 by the tag's word: Shift-JIS under code page 932 when valid
    kEncodingUtf16,           // with a byte-order mark; little-endian when it has none
    kEncodingUtf16Le,
    kEncodingUtf16Be,
    kEncodingUtf8,
    kEncodingAnsiOrUtf8,      // RIFF INFO: UTF-8 when valid, else as declared Latin-1
};

// A text frame or comment larger than this is skipped by its size; of a smaller one at most
// kTextReadBytes are read, more than any field keeps in any encoding.
const uint32_t kMaxTextItemBytes = 1u << 20;
const uint32_t kTextReadBytes = 4096;
const int kMaxAtomDepth = 64;
// Scratch memory of one read: a whole unsynchronised ID3v2.3 tag fits in it or is cut.
const uint32_t kScratchBytes = 1u << 20;

struct TagContext {
    ByteSource *src;
    uint64_t size;
    unsigned codePage;
    TrackInfo *info;
    uint8_t *scratch;  // made by TagScratch, owned by ReadTrackInfo
    size_t scratchBytes;
};

// Scratch memory of this read of at least bytes (at most kScratchBytes), made when first
// needed; null when out of memory. A later call may replace what an earlier one gave.
uint8_t *TagScratch(TagContext &c, size_t bytes);

// Sets the field from n bytes of text when it is still empty; true when it was set.
bool SetTagText(TagContext &c, TagField field, TagEncoding enc, const uint8_t *p, size_t n);
bool SetTagTextWide(TagContext &c, TagField field, const TagChar *p, size_t n);
bool FieldIsEmpty(const TagContext &c, TagField field);

// A stream of bytes that may lie in pieces (Ogg pages) or in one range (FLAC blocks).
class TagStream {
public:
    virtual ~TagStream() {}
    virtual bool Read(void *buf, size_t n) = 0;  // false when fewer than n bytes remain
    virtual bool Skip(uint64_t n) = 0;
};

// Vorbis comments (Ogg Vorbis, Ogg Opus after its "OpusTags", FLAC): vendor, count, comments.
void ReadVorbisComments(TagContext &c, TagStream &s);

// The whole size of the ID3v2 tag at `at`, 0 when there is none.
uint64_t Id3v2TagSizeAt(TagContext &c, uint64_t at);
// The fields of the ID3v2 tag at `at`, read no further than limit.
void ReadId3v2(TagContext &c, uint64_t at, uint64_t limit);
// ID3v1, APEv2 (and a Lyrics3 block between them) at the end of [start, end); end moves to
// where the audio stops.
void ReadTrailingTags(TagContext &c, uint64_t start, uint64_t &end);
void ReadMp3Length(TagContext &c, uint64_t audioStart, uint64_t audioEnd);

bool ReadOgg(TagContext &c);
bool ReadFlac(TagContext &c, uint64_t at);
bool ReadMp4(TagContext &c);
bool ReadAsf(TagContext &c);
bool ReadWav(TagContext &c);

void SetLength(TagContext &c, uint64_t samples, uint32_t rate, bool exact);
void SetLengthMs(TagContext &c, uint64_t ms);
