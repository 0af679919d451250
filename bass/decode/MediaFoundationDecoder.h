// Anything else the system can decode (WMA, AAC ...) through Media Foundation's source reader.
#pragma once
#include "decode/Decoder.h"
#include "io/ByteSource.h"
#include <windows.h>

// path is the whole file's UTF-16 path when src is all of it, else null (src is then copied
// into memory). Null when Media Foundation is missing or cannot decode the content.
Decoder *CreateMediaFoundationDecoder(ByteSource &src, const WCHAR *path);
