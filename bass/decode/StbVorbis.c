/* Compiles the Vorbis decoder that Debian's libstb-dev ships into this library, and tells the
   set-up check (VorbisSetup.cpp) the sizes of the decoder's own records and how the decoder
   counts a lookup table, so that check can work out the arena the decoder will use. */
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include "stb/stb_vorbis.h"
#include "decode/StbVorbisShape.h"

void StbVorbisRecordSizes(StbVorbisSizes *s)
{
    s->decoder = sizeof(stb_vorbis);
    s->codebook = sizeof(Codebook);
    s->floor = sizeof(Floor);
    s->residue = sizeof(Residue);
    s->mapping = sizeof(Mapping);
    s->mappingChannel = sizeof(MappingChannel);
    s->fastHuffmanLength = STB_VORBIS_FAST_HUFFMAN_LENGTH;
    s->maxChannels = STB_VORBIS_MAX_CHANNELS;
}

int StbVorbisLookup1Values(int entries, int dimensions)
{
    return lookup1_values(entries, dimensions);
}
