// Picks the decoder for a file by its content: WAV, Ogg Vorbis, MPEG audio, else Media Foundation.
#pragma once
#include "decode/Decoder.h"
#include "io/ByteSource.h"
#include <windows.h>

// src must outlive the decoder. wholeFilePath is the file's UTF-16 path when src is all of it,
// else null. Null when no decoder takes the content.
Decoder *OpenDecoder(ByteSource &src, const WCHAR *wholeFilePath);
