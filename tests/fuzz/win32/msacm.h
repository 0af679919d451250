// The Audio Compression Manager calls of the MPEG decoder; FakeAcm.cpp implements them.
#pragma once
#include "mmreg.h"

// Declares the codec interface, with handles that point at the fake's own structs. A stream is
// opened, a header prepared, converted any number of times and unprepared, then the stream closed;
// the fake aborts on a convert without a prepared header or a close with one left.
typedef struct FakeAcmStream *HACMSTREAM;
typedef struct FakeAcmDriver *HACMDRIVER;
typedef struct FakeAcmDriver *HACMDRIVERID;
typedef void *HACMOBJ;

typedef struct {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    BYTE *pbSrc;
    DWORD cbSrcLength;
    // Set by acmStreamConvert, like cbDstLengthUsed; source bytes beyond this count were not
    // consumed and have to be offered again.
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    BYTE *pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[10];
} ACMSTREAMHEADER;

#define ACM_STREAMOPENF_NONREALTIME 0x4
#define ACM_STREAMCONVERTF_BLOCKALIGN 0x4
#define ACM_STREAMCONVERTF_START 0x10
// On this flag the fake also gives out its held last frame, if the output has room.
#define ACM_STREAMCONVERTF_END 0x20

MMRESULT acmStreamOpen(HACMSTREAM *stream, HACMDRIVER driver, WAVEFORMATEX *src, WAVEFORMATEX *dst, void *filter,
                       DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER *hdr, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER *hdr, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER *hdr, DWORD flags);
MMRESULT acmDriverID(HACMOBJ obj, HACMDRIVERID *id, DWORD flags);
MMRESULT acmDriverOpen(HACMDRIVER *driver, HACMDRIVERID id, DWORD flags);
MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags);
