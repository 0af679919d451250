// Vorbis set-up header check. The fields and their order are those of the Vorbis I set-up
// header; the limits are stb_vorbis' own where it checks (so a header it would refuse is refused
// here too and the two readings never part), plus the ones it lacks:
// - every table size, in 64-bit: codebook entries x dimensions (a lookup table of type 2 holds
//   that many values and stb_vorbis counts them in 32 bits), the expanded type-1 table, the
//   residue classification tables, and their sum against kVorbisArenaLimit;
// - the decode-time scratch memory, which stb_vorbis under-counts for residues of type 2;
// - codebooks without dimensions (a residue divides by them) or without a single code (stb_vorbis
//   then reads its sorted table through a null pointer);
// - lookup-type-1 tables whose count stb_vorbis cannot work out without overflowing an int, and
//   31-bit codes in books of up to 8 entries, whose mask it makes by overflowing an int.
// Reading past the end of the packet refuses the header: stb_vorbis would read zeros there.
#include "decode/VorbisSetup.h"
#include "decode/StbVorbisShape.h"

namespace {

// Least significant bit first, as Vorbis packs its fields.
class BitReader {
public:
    BitReader(const uint8_t *p, size_t n) : p_(p), n_(n), bits_((uint64_t)n * 8) {}

    // count <= 32; 0 once the packet has run out, and Ok() turns false.
    uint32_t Get(int count)
    {
        if (!ok_ || pos_ + (uint64_t)count > bits_) {
            ok_ = false;
            return 0;
        }
        uint64_t acc = 0;
        size_t byte = (size_t)(pos_ >> 3);
        for (int k = 0; k < 5 && byte + k < n_; k++)
            acc |= (uint64_t)p_[byte + k] << (8 * k);
        uint32_t v = (uint32_t)((acc >> (pos_ & 7)) & ((count == 32) ? 0xFFFFFFFFu : ((1u << count) - 1)));
        pos_ += count;
        return v;
    }
    bool Skip(uint64_t count)
    {
        if (!ok_ || count > bits_ - pos_)
            return ok_ = false;
        pos_ += count;
        return true;
    }
    bool Ok() const { return ok_; }

private:
    const uint8_t *p_;
    size_t n_;
    uint64_t bits_;
    uint64_t pos_ = 0;
    bool ok_ = true;
};

// Bits needed for v: 0 for 0, 1 for 1, 2 for 2 and 3, ...
int ILog(uint32_t v)
{
    int n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

// True when base^exponent <= limit.
bool PowerAtMost(uint64_t base, uint32_t exponent, uint64_t limit)
{
    uint64_t power = 1;
    for (uint32_t i = 0; i < exponent; i++) {
        power *= base;
        if (power > limit)
            return false;
    }
    return true;
}

// The largest r with r^dimensions <= entries (the Vorbis lookup-type-1 value count).
uint64_t Lookup1Values(uint32_t entries, uint32_t dimensions)
{
    uint64_t lo = 1, hi = entries;  // 1^d <= entries for entries >= 1
    while (lo < hi) {
        uint64_t mid = lo + (hi - lo + 1) / 2;
        if (PowerAtMost(mid, dimensions, entries))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

struct Codebook {
    uint32_t entries;
    uint32_t dimensions;
};

class SetupCheck {
public:
    SetupCheck(const uint8_t *p, size_t n, const VorbisStreamShape &shape) : bits_(p, n), shape_(shape)
    {
        StbVorbisRecordSizes(&sizes_);
    }

    bool Run(uint64_t &arenaBytes)
    {
        if (shape_.channels < 1 || shape_.channels > sizes_.maxChannels)
            return false;
        setup_ = shape_.commentBytes;
        if (!Codebooks() || !TimeDomain() || !Floors() || !Residues() || !Mappings() || !Modes())
            return false;
        // Per channel: the decode buffer, the previous window's half and the floor's points.
        uint64_t b1 = (uint64_t)shape_.blocksize1;
        Add(shape_.channels * (VorbisArenaBlock(4 * b1) + VorbisArenaBlock(2 * b1) + VorbisArenaBlock(2 * longestFloor_)));
        // Per block size: three twiddle tables, the window and the bit-reverse table.
        const int sizes[2] = {shape_.blocksize0, shape_.blocksize1};
        for (int n : sizes)
            Add(3 * VorbisArenaBlock(2 * (uint64_t)n) + VorbisArenaBlock((uint64_t)n) + VorbisArenaBlock((uint64_t)n / 4));
        Add(VorbisArenaBlock(sizes_.decoder));
        // Scratch while decoding: the inverse MDCT's half block, or the residue classifications.
        uint64_t scratch = VorbisArenaBlock(2 * b1);
        if (residueScratch_ > scratch)
            scratch = residueScratch_;
        if (setupScratch_ > scratch)
            scratch = setupScratch_;
        uint64_t total = setup_ + scratch + 4096;
        if (!bits_.Ok() || total > kVorbisArenaLimit)
            return false;
        arenaBytes = total;
        return true;
    }

private:
    void Add(uint64_t bytes) { setup_ += bytes; }

    bool Codebooks()
    {
        count_ = bits_.Get(8) + 1;
        Add(VorbisArenaBlock(count_ * (uint64_t)sizes_.codebook));
        for (uint32_t i = 0; i < count_; i++)
            if (!OneCodebook(books_[i]))
                return false;
        return true;
    }

    bool OneCodebook(Codebook &book)
    {
        if (bits_.Get(24) != 0x564342)
            return false;
        uint32_t dimensions = bits_.Get(16);
        uint32_t entries = bits_.Get(24);
        bool ordered = bits_.Get(1) != 0;
        bool sparse = !ordered && bits_.Get(1) != 0;
        if (!bits_.Ok() || dimensions == 0 || entries == 0)
            return false;
        book.entries = entries;
        book.dimensions = dimensions;
        // Code lengths: how many entries have one, and how many are longer than the decoder's
        // fast table (those go to its sorted table).
        uint64_t used = 0;
        uint64_t longCodes = 0;
        uint32_t longest = 0;
        const uint32_t fast = (uint32_t)sizes_.fastHuffmanLength;
        if (ordered) {
            uint32_t entry = 0;
            uint32_t length = bits_.Get(5) + 1;
            while (entry < entries) {
                uint32_t run = bits_.Get(ILog(entries - entry));
                if (!bits_.Ok() || length >= 32 || run > entries - entry)
                    return false;
                if (length > fast)
                    longCodes += run;
                if (run && length > longest)
                    longest = length;
                entry += run;
                length++;
            }
            used = entries;
        } else {
            for (uint32_t j = 0; j < entries; j++) {
                if (sparse && !bits_.Get(1))
                    continue;
                uint32_t length = bits_.Get(5) + 1;
                if (!bits_.Ok() || length == 32)
                    return false;
                used++;
                if (length > fast)
                    longCodes++;
                if (length > longest)
                    longest = length;
            }
        }
        // The length list lives in scratch for a sparse book, which the decoder turns into a
        // plain one when a quarter or more of the entries are used.
        uint64_t scratch = 0;
        if (sparse) {
            scratch += VorbisArenaBlock(entries);
            if (used >= (entries >> 2)) {
                Add(VorbisArenaBlock(entries));
                sparse = false;
            }
        } else {
            Add(VorbisArenaBlock(entries));
        }
        uint64_t sorted = sparse ? used : longCodes;
        if (sparse && sorted == 0)
            return false;
        // A plain book of up to 8 entries is searched code by code, with the mask for a 31-bit
        // code made as 1 << 31 in an int (no such small book needs a code that long).
        if (!sparse && entries <= 8 && longest >= 31)
            return false;
        if (!sparse) {
            Add(VorbisArenaBlock(4 * (uint64_t)entries));
        } else {
            Add(VorbisArenaBlock(sorted));
            scratch += 2 * VorbisArenaBlock(4 * sorted);
        }
        if (sorted)
            Add(2 * VorbisArenaBlock(4 * (sorted + 1)));

        uint32_t lookup = bits_.Get(4);
        if (lookup > 2)
            return false;
        if (lookup > 0) {
            bits_.Get(32);  // minimum
            bits_.Get(32);  // delta
            uint32_t valueBits = bits_.Get(4) + 1;
            bits_.Get(1);  // sequence
            if (!bits_.Ok())
                return false;
            uint64_t values;
            if (lookup == 1) {
                // The decoder's own count, which must be the exact one: the number of values it
                // reads decides where every later field lies for it. It converts (r+1)^d, with
                // its own r at most one above the exact one, to int: past INT_MAX that is
                // undefined, so such tables (far more dimensions than any encoder uses) are refused.
                values = Lookup1Values(entries, dimensions);
                if (!PowerAtMost(values + 2, dimensions, 0x7FFFFFFF) ||
                    StbVorbisLookup1Values((int)entries, (int)dimensions) != (int64_t)values)
                    return false;
            } else {
                values = (uint64_t)entries * dimensions;
            }
            if (values == 0 || !bits_.Skip(values * valueBits))
                return false;
            scratch += VorbisArenaBlock(2 * values);
            if (lookup == 1)
                Add(VorbisArenaBlock(4 * (sparse ? sorted : entries) * (uint64_t)dimensions));
            else
                Add(VorbisArenaBlock(4 * values));
        }
        if (scratch > setupScratch_)
            setupScratch_ = scratch;
        return setup_ + setupScratch_ <= kVorbisArenaLimit;
    }

    bool TimeDomain()
    {
        uint32_t count = bits_.Get(6) + 1;
        for (uint32_t i = 0; i < count; i++)
            if (bits_.Get(16) != 0)
                return false;
        return bits_.Ok();
    }

    bool Floors()
    {
        floors_ = bits_.Get(6) + 1;
        Add(VorbisArenaBlock(floors_ * (uint64_t)sizes_.floor));
        for (uint32_t i = 0; i < floors_; i++) {
            // Type 0 floors the decoder does not support.
            if (bits_.Get(16) != 1)
                return false;
            uint32_t partitions = bits_.Get(5);
            uint32_t classOf[32];
            int maxClass = -1;
            for (uint32_t j = 0; j < partitions; j++) {
                classOf[j] = bits_.Get(4);
                if ((int)classOf[j] > maxClass)
                    maxClass = (int)classOf[j];
            }
            uint32_t dimensions[16];
            for (int c = 0; c <= maxClass; c++) {
                dimensions[c] = bits_.Get(3) + 1;
                uint32_t subclasses = bits_.Get(2);
                if (subclasses && bits_.Get(8) >= count_)
                    return false;
                for (uint32_t k = 0; k < (1u << subclasses); k++) {
                    if ((int)bits_.Get(8) - 1 >= (int)count_)
                        return false;
                }
            }
            bits_.Get(2);  // multiplier
            uint32_t rangeBits = bits_.Get(4);
            uint32_t x[2 + 31 * 8];
            uint32_t values = 2;
            x[0] = 0;
            x[1] = 1u << rangeBits;
            for (uint32_t j = 0; j < partitions; j++)
                for (uint32_t k = 0; k < dimensions[classOf[j]]; k++)
                    x[values++] = bits_.Get((int)rangeBits);
            if (!bits_.Ok())
                return false;
            for (uint32_t a = 0; a < values; a++)
                for (uint32_t b = a + 1; b < values; b++)
                    if (x[a] == x[b])
                        return false;
            if (values > longestFloor_)
                longestFloor_ = values;
        }
        return true;
    }

    bool Residues()
    {
        uint32_t count = bits_.Get(6) + 1;
        Add(VorbisArenaBlock(count * (uint64_t)sizes_.residue));
        for (uint32_t i = 0; i < count; i++) {
            uint32_t type = bits_.Get(16);
            uint32_t begin = bits_.Get(24);
            uint32_t end = bits_.Get(24);
            uint32_t partSize = bits_.Get(24) + 1;
            uint32_t classifications = bits_.Get(6) + 1;
            uint32_t classbook = bits_.Get(8);
            if (!bits_.Ok() || type > 2 || end < begin || classbook >= count_)
                return false;
            uint32_t cascade[64];
            for (uint32_t j = 0; j < classifications; j++) {
                uint32_t low = bits_.Get(3);
                uint32_t high = bits_.Get(1) ? bits_.Get(5) : 0;
                cascade[j] = high * 8 + low;
            }
            for (uint32_t j = 0; j < classifications; j++)
                for (int k = 0; k < 8; k++)
                    if ((cascade[j] & (1u << k)) && bits_.Get(8) >= count_)
                        return false;
            if (!bits_.Ok())
                return false;
            Add(VorbisArenaBlock(16 * (uint64_t)classifications));
            // One classification list per entry of the classbook, dimensions bytes each.
            const Codebook &cb = books_[classbook];
            Add(VorbisArenaBlock(sizeof(void *) * (uint64_t)cb.entries) + cb.entries * VorbisArenaBlock(cb.dimensions));
            if (setup_ > kVorbisArenaLimit)
                return false;
            // Partitions read per packet: a type-2 residue spans all channels interleaved, up to
            // a whole long block (the decoder's own count assumes half of it).
            uint64_t span = type == 2 ? (uint64_t)shape_.blocksize1 : (uint64_t)shape_.blocksize1 / 2;
            uint64_t first = begin < span ? begin : span;
            uint64_t last = end < span ? end : span;
            uint64_t parts = (last - first) / partSize;
            uint64_t scratch = VorbisArenaBlock(shape_.channels * (sizeof(void *) + parts * sizeof(void *)));
            if (scratch > residueScratch_)
                residueScratch_ = scratch;
        }
        residues_ = count;
        return true;
    }

    bool Mappings()
    {
        mappings_ = bits_.Get(6) + 1;
        uint32_t channels = (uint32_t)shape_.channels;
        Add(VorbisArenaBlock(mappings_ * (uint64_t)sizes_.mapping));
        for (uint32_t i = 0; i < mappings_; i++) {
            if (bits_.Get(16) != 0)
                return false;
            Add(VorbisArenaBlock(channels * (uint64_t)sizes_.mappingChannel));
            uint32_t submaps = bits_.Get(1) ? bits_.Get(4) + 1 : 1;
            if (bits_.Get(1)) {
                uint32_t steps = bits_.Get(8) + 1;
                if (steps > channels)
                    return false;
                int width = ILog(channels - 1);
                for (uint32_t k = 0; k < steps; k++) {
                    uint32_t magnitude = bits_.Get(width);
                    uint32_t angle = bits_.Get(width);
                    if (magnitude >= channels || angle >= channels || magnitude == angle)
                        return false;
                }
            }
            if (bits_.Get(2) != 0)
                return false;
            if (submaps > 1)
                for (uint32_t c = 0; c < channels; c++)
                    if (bits_.Get(4) >= submaps)
                        return false;
            for (uint32_t j = 0; j < submaps; j++) {
                bits_.Get(8);
                if (bits_.Get(8) >= floors_ || bits_.Get(8) >= residues_)
                    return false;
            }
            if (!bits_.Ok())
                return false;
        }
        return true;
    }

    bool Modes()
    {
        uint32_t count = bits_.Get(6) + 1;
        for (uint32_t i = 0; i < count; i++) {
            bits_.Get(1);
            if (bits_.Get(16) != 0 || bits_.Get(16) != 0 || bits_.Get(8) >= mappings_)
                return false;
        }
        return bits_.Ok();
    }

    BitReader bits_;
    VorbisStreamShape shape_;
    StbVorbisSizes sizes_;
    Codebook books_[256];
    uint32_t count_ = 0;
    uint32_t floors_ = 0;
    uint32_t residues_ = 0;
    uint32_t mappings_ = 0;
    uint64_t longestFloor_ = 0;
    uint64_t setup_ = 0;
    uint64_t setupScratch_ = 0;
    uint64_t residueScratch_ = 0;
};

}  // namespace

bool CheckVorbisSetup(const uint8_t *setup, size_t n, const VorbisStreamShape &shape, uint64_t &arenaBytes)
{
    if (n < 7 || setup[0] != 5 || setup[1] != 'v' || setup[2] != 'o' || setup[3] != 'r' || setup[4] != 'b' ||
        setup[5] != 'i' || setup[6] != 's')
        return false;
    SetupCheck check(setup + 7, n - 7, shape);
    return check.Run(arenaBytes);
}
