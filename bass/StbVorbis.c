/* Compiles the Vorbis decoder that Debian's libstb-dev ships into this library. */
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include "stb/stb_vorbis.h"
