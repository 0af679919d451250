// Ogg Vorbis decoder. stb_vorbis wants the whole file in memory or a C stdio file; a memory copy
// serves file ranges and memory blocks alike. The decoder gets an arena of its own instead of
// the heap, sized by the header check that runs first: on some damaged headers stb_vorbis
// forgets temporary blocks, and an arena that we free ourselves bounds that; sizes it would get
// wrong the check refuses before it runs. Vorbis orders surround channels differently from
// WAV, so frames are reordered to the WAV order the mixer's downmix expects.
//
// The stream starts where its granule positions say. stb_vorbis honours the last page's granule
// (the end trim) but plays every frame it decodes from the start: when the first audio page that
// ends a packet has a granule below what its packets decode to, those first frames are no part
// of the sound (an encoder's delay, a cut), and we drop them, on opening and after a rewind.
// A granule above that count is a stream that starts later: nothing is dropped.
#include "decode/VorbisDecoder.h"
#include "decode/OggPage.h"
#include "decode/VorbisSetup.h"
#include <new>
#include <stdlib.h>
#include <string.h>

#define STB_VORBIS_HEADER_ONLY
#include "stb/stb_vorbis.h"
#undef STB_VORBIS_HEADER_ONLY

namespace {

const uint64_t kMaxVorbisFile = 512u << 20;

// For each WAV-order output channel, the Vorbis channel that feeds it (counts 3 to 8).
const uint8_t kOrder[9][8] = {
    {0}, {0}, {0, 1}, {0, 2, 1}, {0, 1, 2, 3}, {0, 2, 1, 3, 4}, {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4}, {0, 2, 1, 7, 5, 6, 3, 4},
};
const uint32_t kMasks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

class VorbisDecoder : public Decoder {
public:
    ~VorbisDecoder() override
    {
        if (v_)
            stb_vorbis_close(v_);
        free(arena_);
        free(data_);
        free(tmp_);
    }

    bool Open(ByteSource &src)
    {
        uint64_t size = src.Size();
        if (size < 28 || size > kMaxVorbisFile)
            return false;
        data_ = (uint8_t *)malloc((size_t)size);
        VorbisHeaderInfo headers;
        if (!data_ || src.ReadAt(0, data_, (size_t)size) != size || !CheckVorbisHeaders(data_, (size_t)size, headers))
            return false;
        size = KeepVorbisStreamPages(data_, (size_t)size, headers);
        // The header check worked out the arena; should the codec still want more, it gets more
        // up to the limit the check held the stream to.
        for (uint64_t arenaBytes = headers.arenaBytes; arenaBytes <= kVorbisArenaLimit && !v_; arenaBytes *= 2) {
            arena_ = (char *)malloc((size_t)arenaBytes);
            if (!arena_)
                return false;
            stb_vorbis_alloc alloc = {arena_, (int)arenaBytes};
            int error = 0;
            v_ = stb_vorbis_open_memory(data_, (int)size, &error, &alloc);
            if (!v_) {
                free(arena_);
                arena_ = nullptr;
                if (error != VORBIS_outofmem)
                    return false;
            }
        }
        if (!v_)
            return false;
        stb_vorbis_info info = stb_vorbis_get_info(v_);
        if (info.channels < 1 || info.channels > 8 || info.sample_rate < 1000 || info.sample_rate > 768000)
            return false;
        channels_ = info.channels;
        sampleRate_ = (int)info.sample_rate;
        // Looked up now, before the first decode: the search for the last page moves the
        // decoder, which must then start from the top.
        length_ = stb_vorbis_stream_length_in_samples(v_);
        if (!stb_vorbis_seek_start(v_))
            return false;
        channelMask_ = kMasks[channels_];
        if (channels_ >= 3) {
            tmp_ = (float *)malloc(sizeof(float) * channels_ * kDecodeChunkFrames);
            if (!tmp_)
                return false;
        }
        VorbisFirstGranule first;
        if (headers.setupEndsPage && size > headers.headerEnd &&
            FindVorbisFirstGranule(data_ + headers.headerEnd, (size_t)size - headers.headerEnd, first))
            trim_ = StartTrim(first, (uint32_t)info.max_frame_size);
        skip_ = trim_;
        return true;
    }

    // The frames to drop at the start for the first granule page. The decoder's own reading
    // decides: it decodes that page's packets, and its position after them (taken from the
    // granule, plus the part of the last window it already returned) against the frames it
    // returned says where its first frame lies; the frames before position 0 go. That is at
    // most what the page decodes to, however the granule lies. A stream of one audio page
    // has its length in that granule (the end trim), so it is left to the decoder. A negative
    // granule would drop more than the page holds: such a stream is malformed, and it plays
    // from its first decoded frame, as if it had no start offset. Leaves the decoder at the
    // start of the stream.
    uint32_t StartTrim(const VorbisFirstGranule &first, uint32_t halfBlock)
    {
        const uint64_t granule = first.granule;
        // No packet returns more than half a long block; a granule at or past what all of them
        // could return starts the stream at or after the first frame.
        if (first.lastPage || first.packets < 2 || granule >= (uint64_t)1 << 63 ||
            granule >= (uint64_t)(first.packets - 1) * halfBlock) {
            laterStart_ = !first.lastPage && first.packets >= 2;
            return 0;
        }
        uint64_t returned = 0;
        bool ok = true;
        stb_vorbis_get_error(v_);
        for (uint32_t i = 1; i < first.packets && ok; i++) {
            int frames = stb_vorbis_get_frame_float(v_, nullptr, nullptr);
            ok = frames >= 0 && stb_vorbis_get_error(v_) == VORBIS__no_error;
            returned += ok ? (uint32_t)frames : 0;
        }
        // The decoder counts positions in 32 bits; its end of the last frame lies at the
        // granule or up to a quarter of a long block past it.
        uint32_t ahead = (uint32_t)stb_vorbis_get_sample_offset(v_) - (uint32_t)granule;
        uint64_t end = granule + ahead;
        uint32_t trim = 0;
        if (ok && ahead <= halfBlock / 2 && end < returned)
            trim = (uint32_t)(returned - end);
        // The first page's packets decode to its granule: positions count from granule 0 at the
        // stream's first frame, and the decoder's own seek (by granule) lands on the same frames
        // as a decode from the start. Streams that start elsewhere are sought by decoding.
        granuleFrames_ = ok && trim == 0 && returned == granule;
        laterStart_ = granule > returned;
        if (!stb_vorbis_seek_start(v_))
            failed_ = true;
        return trim;
    }

    int Read(float *out, int maxFrames) override
    {
        if (failed_)
            return 0;
        if (maxFrames > kDecodeChunkFrames)
            maxFrames = kDecodeChunkFrames;
        float *dst = channels_ >= 3 ? tmp_ : out;
        while (skip_ > 0) {
            int drop = skip_ < (uint32_t)maxFrames ? (int)skip_ : maxFrames;
            int got = stb_vorbis_get_samples_float_interleaved(v_, channels_, dst, drop * channels_);
            if (got <= 0)
                return 0;
            skip_ -= (uint32_t)got;
        }
        int frames = stb_vorbis_get_samples_float_interleaved(v_, channels_, dst, maxFrames * channels_);
        if (frames < 0)
            frames = 0;
        if (channels_ >= 3) {
            const uint8_t *order = kOrder[channels_];
            for (int f = 0; f < frames; f++)
                for (int c = 0; c < channels_; c++)
                    out[f * channels_ + c] = tmp_[f * channels_ + order[c]];
        }
        return frames;
    }

    bool Rewind() override
    {
        failed_ = !stb_vorbis_seek_start(v_);
        skip_ = trim_;
        return !failed_;
    }

    // Bisection over the pages by their granule positions, then decoding to the sample. A stream
    // whose granules start elsewhere is sought by decoding from the start.
    bool Seek(uint64_t frame) override
    {
        if (!granuleFrames_)
            return Decoder::Seek(frame);
        bool exact;
        int64_t length = Length(&exact);
        if (failed_ || (int64_t)frame > length)
            return false;
        if (frame == 0)
            return Rewind();
        skip_ = 0;
        failed_ = !stb_vorbis_seek(v_, (unsigned int)frame);
        return !failed_;
    }

    // The last page's granule, which the decoder honours as the end: exact where granules count
    // from the stream's first frame, an estimate where its start was trimmed or its first page
    // could not tell, and unknown (until a decode reaches the end) for a stream that starts later.
    int64_t Length(bool *exact) override
    {
        *exact = granuleFrames_;
        return laterStart_ ? -1 : (int64_t)length_;
    }

private:
    stb_vorbis *v_ = nullptr;
    uint8_t *data_ = nullptr;
    char *arena_ = nullptr;
    float *tmp_ = nullptr;
    uint32_t trim_ = 0;  // frames before the stream's start
    uint32_t skip_ = 0;  // of those, still to drop
    bool failed_ = false;
    bool granuleFrames_ = false;
    bool laterStart_ = false;  // the first granule lies past what the first page decodes to
    unsigned int length_ = 0;  // the last page's granule
};

}  // namespace

Decoder *CreateVorbisDecoder(ByteSource &src)
{
    VorbisDecoder *d = new (std::nothrow) VorbisDecoder();
    if (d && !d->Open(src)) {
        delete d;
        d = nullptr;
    }
    return d;
}
