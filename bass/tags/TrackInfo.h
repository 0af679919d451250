// Track information of one audio file: title, artist, album, album artist, track, year and
// length, read from the file's tags and headers only (the audio itself is never decoded).
// Formats: MP3 (ID3v2.2 to 2.4, ID3v1, APEv2), Ogg Vorbis, Ogg Opus, FLAC, MP4/M4A, WMA/ASF
// and WAV. Every size in a file is checked before it is used; a file that cannot be read
// gives empty texts, so the caller shows its file name.
//
//   TrackInfo info;
//   if (ReadTrackInfoFromFile(L"C:\\Music\\a.mp3", GetACP(), info) && info.title[0]) ...
#pragma once
#include <stdint.h>

class ByteSource;  // common/ByteSource.h, which the reader's own sources include

#ifdef _WIN32
typedef wchar_t TagChar;
#else
typedef char16_t TagChar;
#endif

const int kTagTextUnits = 256;  // title, artist, album, album artist: up to 255 UTF-16 units
const int kTagShortUnits = 16;  // track and year

enum TrackFormat : uint32_t {
    kTrackFormatUnknown = 0,
    kTrackFormatMp3,
    kTrackFormatVorbis,
    kTrackFormatOpus,
    kTrackFormatFlac,
    kTrackFormatMp4,
    kTrackFormatAsf,
    kTrackFormatWav,
};

const uint32_t kTrackLengthKnown = 1;  // lengthMs holds the length
// lengthSamples at sampleRate is the stream's exact frame count by its headers; for MP3,
// Ogg Vorbis and WAV that is the count the library's own decoders play.
const uint32_t kTrackLengthExact = 2;

// A plain record of fixed size, so it can cross a DLL boundary as it is. Texts are
// zero-terminated UTF-16, empty when the file has no such tag; a text longer than its field
// is cut at a character boundary.
struct TrackInfo {
    uint32_t format;  // TrackFormat
    uint32_t flags;   // kTrackLength*
    TagChar title[kTagTextUnits];
    TagChar artist[kTagTextUnits];
    TagChar album[kTagTextUnits];
    TagChar albumArtist[kTagTextUnits];
    TagChar track[kTagShortUnits];  // the track's number as written ("3" of "3/12")
    TagChar year[kTagShortUnits];   // "2003" of "2003-05-01"
    uint32_t trackNumber;           // the number in track, 0 when none
    uint32_t lengthMs;
    uint32_t sampleRate;            // with kTrackLengthExact
    uint64_t lengthSamples;         // with kTrackLengthExact, frames at sampleRate
};

// Reads src. codePage is the user's ANSI code page: under 932, text that a tag declares as
// Latin-1 but that is valid Shift-JIS is read as Shift-JIS. Returns true when the format was
// recognised (its tags and length may still be missing); out is always filled in.
bool ReadTrackInfo(ByteSource &src, unsigned codePage, TrackInfo &out);

#ifdef _WIN32
// The same for a file by its path, opened for reading with sharing, through a small cache.
bool ReadTrackInfoFromFile(const wchar_t *path, unsigned codePage, TrackInfo &out);
#endif
