// Stands in for the system's MPEG codec and for Media Foundation in the native fuzz targets, so
// the MPEG decoder's loop (frame scanner, codec buffers, LAME trimming, drain at the end) runs
// as it does under Windows. The codec decodes any frame our header parser accepts into a frame of
// samples, one frame late as a real decoder's delay makes it, skips bytes that start no frame,
// holds output back while the output buffer is full, and reads and writes exactly the buffers it
// is given, so the sanitizers see any buffer the decoder gets wrong.
#include "decode/MediaFoundationDecoder.h"
#include "decode/Mp3Frame.h"
#include <msacm.h>
#include <new>
#include <stdlib.h>
#include <string.h>

struct FakeAcmDriver {
    int unused;
};

struct FakeAcmStream {
    int channels;
    uint8_t *held;      // the decoded frame not yet given out
    size_t heldBytes;
    size_t heldCap;
    int prepared;
};

static FakeAcmDriver theDriver;

MMRESULT acmStreamOpen(HACMSTREAM *stream, HACMDRIVER, WAVEFORMATEX *src, WAVEFORMATEX *dst, void *, DWORD_PTR,
                       DWORD_PTR, DWORD)
{
    if (!stream || !src || !dst)
        return 11;
    if ((src->wFormatTag != WAVE_FORMAT_MPEGLAYER3 && src->wFormatTag != WAVE_FORMAT_MPEG) || src->nChannels < 1 ||
        src->nChannels > 2 || src->nSamplesPerSec < 8000 || src->nSamplesPerSec > 48000)
        return 512;  // ACMERR_NOTPOSSIBLE
    if (dst->wFormatTag != WAVE_FORMAT_PCM || dst->wBitsPerSample != 16 || dst->nChannels != src->nChannels ||
        dst->nSamplesPerSec != src->nSamplesPerSec || dst->nBlockAlign != 2 * dst->nChannels)
        return 512;
    FakeAcmStream *s = new (std::nothrow) FakeAcmStream();
    if (!s)
        return 7;
    s->channels = dst->nChannels;
    *stream = s;
    return 0;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD)
{
    if (!stream || stream->prepared)
        abort();  // closing a stream with a header still prepared is a decoder bug
    free(stream->held);
    delete stream;
    return 0;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER *hdr, DWORD)
{
    if (!stream || !hdr || hdr->cbStruct != sizeof *hdr || (!hdr->pbDst && hdr->cbDstLength))
        return 11;
    stream->prepared++;
    return 0;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER *, DWORD)
{
    if (!stream || stream->prepared <= 0)
        abort();
    stream->prepared--;
    return 0;
}

// Gives out the held frame if it fits; false when it does not.
static bool GiveHeld(FakeAcmStream *s, ACMSTREAMHEADER *hdr, size_t &out)
{
    if (s->heldBytes == 0)
        return true;
    if (s->heldBytes > hdr->cbDstLength - out)
        return false;
    memcpy(hdr->pbDst + out, s->held, s->heldBytes);
    out += s->heldBytes;
    s->heldBytes = 0;
    return true;
}

MMRESULT acmStreamConvert(HACMSTREAM s, ACMSTREAMHEADER *hdr, DWORD flags)
{
    if (!s || !hdr || s->prepared <= 0)
        abort();
    const uint8_t *in = hdr->pbSrc;
    size_t len = hdr->cbSrcLength, pos = 0, out = 0;
    // Every byte given is read, so a length past the buffer shows at once.
    uint8_t sum = 0;
    for (size_t i = 0; i < len; i++)
        sum += in[i];
    hdr->dwReservedDriver[0] = sum;
    while (len - pos >= 4) {
        Mp3Header h;
        if (!ParseMp3Header(in + pos, h)) {
            pos++;
            continue;
        }
        if ((size_t)h.frameBytes > len - pos)
            break;
        if (!GiveHeld(s, hdr, out))
            break;
        size_t bytes = (size_t)h.samplesPerFrame * s->channels * 2;
        if (bytes > s->heldCap) {
            uint8_t *grown = (uint8_t *)realloc(s->held, bytes);
            if (!grown)
                return 7;
            s->held = grown;
            s->heldCap = bytes;
        }
        for (size_t i = 0; i < bytes; i++)
            s->held[i] = in[pos + i % (size_t)h.frameBytes];
        s->heldBytes = bytes;
        pos += h.frameBytes;
    }
    if (flags & ACM_STREAMCONVERTF_END) {
        GiveHeld(s, hdr, out);
        if (len - pos < 4)
            pos = len;
    }
    hdr->cbSrcLengthUsed = (DWORD)pos;
    hdr->cbDstLengthUsed = (DWORD)out;
    return 0;
}

MMRESULT acmDriverID(HACMOBJ, HACMDRIVERID *id, DWORD)
{
    *id = &theDriver;
    return 0;
}

MMRESULT acmDriverOpen(HACMDRIVER *driver, HACMDRIVERID id, DWORD)
{
    *driver = id;
    return 0;
}

MMRESULT acmDriverClose(HACMDRIVER, DWORD) { return 0; }

Decoder *CreateMediaFoundationDecoder(ByteSource &, const WCHAR *) { return nullptr; }
