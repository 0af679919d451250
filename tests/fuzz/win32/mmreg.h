// The wave format records the MPEG decoder fills in (layout as in the Windows SDK).
#pragma once
#include "windows.h"

#pragma pack(push, 1)
// Gives the format records that describe a stream to the codec. Packing to one byte puts the extra
// fields directly behind the 18 bytes of WAVEFORMATEX, and since both MPEG records start with it,
// acmStreamOpen can take either through a WAVEFORMATEX pointer.
typedef struct {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX;

typedef struct {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
} MPEGLAYER3WAVEFORMAT;

typedef struct {
    WAVEFORMATEX wfx;
    WORD fwHeadLayer;
    DWORD dwHeadBitrate;
    WORD fwHeadMode;
    WORD fwHeadModeExt;
    WORD wHeadEmphasis;
    WORD fwHeadFlags;
    DWORD dwPTSLow;
    DWORD dwPTSHigh;
} MPEG1WAVEFORMAT;
#pragma pack(pop)

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_MPEG 0x0050
#define WAVE_FORMAT_MPEGLAYER3 0x0055
// Size of the fields after wfx in MPEGLAYER3WAVEFORMAT: 2 + 4 + 2 + 2 + 2 = 12.
#define MPEGLAYER3_WFX_EXTRA_BYTES 12
#define MPEGLAYER3_ID_MPEG 1
#define MPEGLAYER3_FLAG_PADDING_OFF 2
#define ACM_MPEG_LAYER1 1
#define ACM_MPEG_LAYER2 2
#define ACM_MPEG_STEREO 1
#define ACM_MPEG_SINGLECHANNEL 8
#define ACM_MPEG_ID_MPEG1 0x10
