// Ogg Vorbis through stb_vorbis, decoding from a copy of the file in memory.
#pragma once
#include "decode/Decoder.h"
#include "io/ByteSource.h"

// Reads all of src (up to a sane size) and opens it; null when it is no decodable Vorbis stream.
Decoder *CreateVorbisDecoder(ByteSource &src);
