/* What the set-up check needs to know of the compiled stb_vorbis: its record sizes, its
   Huffman fast-path length and its own count of a lookup-type-1 table. Plain C, both sides. */
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StbVorbisSizes {
    size_t decoder, codebook, floor, residue, mapping, mappingChannel;
    int fastHuffmanLength;
    int maxChannels;
} StbVorbisSizes;

void StbVorbisRecordSizes(StbVorbisSizes *s);
/* -1 where the decoder refuses the table. */
int StbVorbisLookup1Values(int entries, int dimensions);

#ifdef __cplusplus
}
#endif
