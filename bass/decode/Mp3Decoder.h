// MPEG audio through the system's ACM codec (the MP3 decoder that Windows and Wine install).
#pragma once
#include "decode/Decoder.h"
#include "decode/Mp3Frame.h"

// The decoder reads src (which must outlive it); null when no codec takes the stream.
Decoder *CreateMp3Decoder(ByteSource &src, const Mp3StreamInfo &info);
