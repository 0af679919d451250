// Ogg Vorbis and Ogg Opus: the identification header on the first page, the comment header
// (which may span many pages) after it, and the length from the granule position of the
// stream's last page, found by reading back from the end of the file.
#include "TagReaders.h"
#include <string.h>

namespace {

const int kMaxPages = 20000;             // a comment header of more pages is cut there
const uint64_t kTailSearch = 256 * 1024;  // the last page starts within this of the end

struct PageHeader {
    uint64_t granule;
    uint32_t serial;
    uint8_t type;
    int segments;
    uint8_t lacing[255];
    uint32_t bodyBytes;
};

bool ReadPage(ByteSource &s, uint64_t at, PageHeader &p)
{
    uint8_t h[27];
    if (!s.ReadExact(at, h, sizeof h) || memcmp(h, "OggS", 4) != 0 || h[4] != 0)
        return false;
    p.type = h[5];
    p.granule = TagLe64(h + 6);
    p.serial = TagLe32(h + 14);
    p.segments = h[26];
    if (!s.ReadExact(at + 27, p.lacing, p.segments))
        return false;
    p.bodyBytes = 0;
    for (int i = 0; i < p.segments; i++)
        p.bodyBytes += p.lacing[i];
    return true;
}

// The bytes of one packet of one logical stream, across as many pages as it spans.
class PacketStream : public TagStream {
public:
    PacketStream(ByteSource &s, uint64_t pageAt, uint32_t serial) : s_(s), next_(pageAt), serial_(serial) {}

    bool Read(void *buf, size_t n) override { return Move((uint8_t *)buf, n); }
    bool Skip(uint64_t n) override { return Move(nullptr, n); }

private:
    // Copies (or, without buf, passes over) n bytes of the packet.
    bool Move(uint8_t *buf, uint64_t n)
    {
        while (n > 0) {
            if (segLeft_ == 0 && !NextSegment())
                return false;
            uint64_t k = n < segLeft_ ? n : segLeft_;
            if (buf) {
                if (!s_.ReadExact(pos_, buf, (size_t)k))
                    return false;
                buf += k;
            }
            pos_ += k;
            segLeft_ -= (uint32_t)k;
            n -= k;
        }
        return true;
    }

    bool NextSegment()
    {
        while (!ended_) {
            if (seg_ < page_.segments) {
                uint8_t len = page_.lacing[seg_++];
                if (len < 255)
                    ended_ = true;  // the packet ends with this segment
                segLeft_ = len;
                if (len > 0)
                    return true;
                continue;
            }
            // The next page of this stream; pages of other streams are passed over.
            do {
                if (++pages_ > kMaxPages || !ReadPage(s_, next_, page_))
                    return false;
                pos_ = next_ + 27 + page_.segments;
                next_ = pos_ + page_.bodyBytes;
            } while (page_.serial != serial_);
            seg_ = 0;
        }
        return false;
    }

    ByteSource &s_;
    uint64_t next_;
    uint32_t serial_;
    PageHeader page_ = {};
    int seg_ = 0, pages_ = 0;
    uint64_t pos_ = 0;
    uint32_t segLeft_ = 0;
    bool ended_ = false;
};

// The granule position of the stream's last page, or false when none is found near the end.
// The end is read backwards in small steps, each overlapping the one after it by a page
// header, so a header across a step's edge is seen whole.
bool LastGranule(TagContext &c, uint32_t serial, uint64_t &granule)
{
    const size_t kStep = 4096;
    uint8_t buf[kStep + 27];
    uint64_t end = c.size;
    uint64_t stop = c.size > kTailSearch ? c.size - kTailSearch : 0;
    while (end > stop) {
        uint64_t from = end - stop > kStep + 27 ? end - kStep - 27 : stop;
        size_t n = c.src->ReadAt(from, buf, (size_t)(end - from));
        for (size_t i = n >= 27 ? n - 27 + 1 : 0; i-- > 0;) {
            if (buf[i] != 'O' || memcmp(buf + i, "OggS", 4) != 0 || buf[i + 4] != 0)
                continue;
            uint64_t g = TagLe64(buf + i + 6);
            if (TagLe32(buf + i + 14) == serial && g != ~0ull) {
                granule = g;
                return g > 0;  // 0 on the last page: headers and no sound
            }
        }
        if (from == stop || n < 27)
            break;
        end = from + 27;
    }
    return false;
}

// Where a Vorbis stream's granule positions start, as the library's decoder judges it: the first
// audio page that ends a packet (its granule, and the audio packets that end up to and on it,
// the first of which only primes the decoder) and the next page with a granule (the audio
// packets that end after the first page and up to it, and its granule). False when the pages
// give no such two, within the pages a comment header may take.
struct AudioStart {
    uint64_t granule, nextGranule;
    uint32_t packets, nextPackets;
};

bool FindAudioStart(TagContext &c, uint32_t serial, AudioStart &a)
{
    uint64_t at = 0;
    uint32_t packets = 0;  // every packet of the stream that ended so far, the three headers too
    bool first = false;
    PageHeader p;
    for (int pages = 0; pages < kMaxPages + 8 && ReadPage(*c.src, at, p); pages++) {
        at += 27 + (uint64_t)p.segments + p.bodyBytes;
        if (p.serial != serial)
            continue;
        for (int i = 0; i < p.segments; i++)
            if (p.lacing[i] < 255)
                packets++;
        if (packets <= 3 || p.granule == ~0ull)
            continue;
        if (!first) {
            first = true;
            a.granule = p.granule;
            a.packets = packets - 3;
        } else {
            a.nextGranule = p.granule;
            a.nextPackets = packets - 3 - a.packets;
            return a.nextPackets > 0 && a.nextGranule > a.granule;
        }
    }
    return false;
}

// The frames a Vorbis stream plays by the last page's granule, and whether that is exact. When
// its first audio page's granule is at or past what that page's packets could decode to (each
// packet but the first at most half a long block: a stream cut from a longer one, or written
// to start later), the decoder plays from its first frame on, so the stream is the last granule
// less the first page's, plus what the first page's packets decode to; that is estimated at the
// next page's frames per packet. Otherwise the granules count from the stream's first frame.
bool VorbisFrames(TagContext &c, uint32_t serial, const uint8_t *id, uint64_t last, uint64_t &frames)
{
    frames = last;
    uint32_t halfBlock = (1u << ((id[28] >> 4) & 15)) / 2;
    AudioStart a = {};
    if (!FindAudioStart(c, serial, a) || a.packets < 2 || a.granule < (uint64_t)(a.packets - 1) * halfBlock ||
        a.granule >= last)
        return true;
    uint64_t perPacket = (a.nextGranule - a.granule) / a.nextPackets;
    uint64_t firstPage = perPacket < halfBlock ? (a.packets - 1) * perPacket : (uint64_t)(a.packets - 1) * halfBlock;
    frames = last - a.granule + firstPage;
    return false;
}

}  // namespace

bool ReadOgg(TagContext &c)
{
    PageHeader first;
    uint8_t id[30] = {};  // Opus' header is 19 bytes, Vorbis' 30
    if (!ReadPage(*c.src, 0, first) || first.segments < 1 || first.lacing[0] < 19 ||
        !c.src->ReadExact(27 + first.segments, id, 19))
        return false;
    bool opus = memcmp(id, "OpusHead", 8) == 0;
    bool vorbis = memcmp(id, "\x01vorbis", 7) == 0;
    // The block sizes, which only the full Vorbis header has.
    bool blockSizes = vorbis && first.lacing[0] >= 30 && c.src->ReadExact(27 + first.segments, id, sizeof id);
    if (!opus && !vorbis)
        return false;
    c.info->format = opus ? kTrackFormatOpus : kTrackFormatVorbis;
    // The identification header fills the first page alone; the comment header begins the next.
    PacketStream comments(*c.src, 27 + first.segments + first.bodyBytes, first.serial);
    uint8_t magic[8];
    if (opus) {
        if (comments.Read(magic, 8) && memcmp(magic, "OpusTags", 8) == 0)
            ReadVorbisComments(c, comments);
    } else if (comments.Read(magic, 7) && memcmp(magic, "\x03vorbis", 7) == 0) {
        ReadVorbisComments(c, comments);
    }
    uint64_t granule;
    if (LastGranule(c, first.serial, granule)) {
        if (opus) {
            uint32_t preSkip = TagLe16(id + 10);
            if (granule > preSkip && granule < (1ull << 48))
                SetLength(c, granule - preSkip, 48000, true);
        } else {
            uint32_t rate = TagLe32(id + 12);
            uint64_t frames = granule;
            bool exact = !blockSizes || VorbisFrames(c, first.serial, id, granule, frames);
            if (frames < (1ull << 48))
                SetLength(c, frames, rate, exact);
        }
    }
    return true;
}
