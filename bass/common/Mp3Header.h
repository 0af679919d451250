// MPEG audio frame headers and the info frame (Xing, Info with LAME's extension, VBRI) that may
// stand first in a stream: one parse for the MP3 decoder and the tag reader's length, so the two
// agree on every file. Header-only and free of everything else, since the tag reader is a library
// that takes in no other part of the audio library.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct Mp3Header {
    int version;          // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int layer;            // 1, 2 or 3
    int bitrate;          // kbit/s
    int sampleRate;
    int channels;         // 1 or 2
    int protectedByCrc;   // 1 when a CRC follows the header
    int frameBytes;       // whole frame including the header
    int samplesPerFrame;
};

// Decodes a 4-byte frame header; false for anything that is no playable frame
// (no sync, reserved values, free-format bit rate).
inline bool ParseMp3Header(const uint8_t h[4], Mp3Header &out)
{
    static const short kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static const int kRates[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    int versionBits = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
    int rateIndex = (h[2] >> 2) & 3, bitrateIndex = h[2] >> 4;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15)
        return false;
    if ((h[3] & 3) == 2)  // reserved emphasis
        return false;
    out.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    out.layer = 4 - layerBits;
    out.protectedByCrc = (h[1] & 1) ? 0 : 1;
    out.bitrate = kBitrates[out.version == 1 ? 0 : 1][out.layer - 1][bitrateIndex];
    out.sampleRate = kRates[rateIndex] >> (out.version == 1 ? 0 : out.version == 2 ? 1 : 2);
    out.channels = ((h[3] >> 6) == 3) ? 1 : 2;
    int padding = (h[2] >> 1) & 1;
    if (out.layer == 1) {
        out.samplesPerFrame = 384;
        out.frameBytes = (12000 * out.bitrate / out.sampleRate + padding) * 4;
    } else {
        out.samplesPerFrame = (out.layer == 3 && out.version != 1) ? 576 : 1152;
        out.frameBytes = out.samplesPerFrame / 8 * 1000 * out.bitrate / out.sampleRate + padding;
    }
    return out.frameBytes > 4;
}

// Same stream parameters, so the frames can go through one decoder.
inline bool Mp3SameStream(const Mp3Header &a, const Mp3Header &b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate && a.channels == b.channels;
}

struct Mp3InfoFrame {
    bool present;        // the frame is a Xing, Info or VBRI header, not audio
    uint32_t frames;     // audio frames the header announces, 0 when unknown
    int encoderDelay;    // samples the encoder put in front, -1 when unknown
    int encoderPadding;  // samples it added at the end, -1 when unknown
};

// Looks for a Xing/Info (with LAME extension) or VBRI header inside the first frame: the frame's
// first n bytes are at frame.
inline void ParseMp3InfoFrame(const uint8_t *frame, size_t n, const Mp3Header &h, Mp3InfoFrame &out)
{
    struct Bytes {
        static uint32_t Be32(const uint8_t *p) { return ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
    };
    memset(&out, 0, sizeof out);
    out.encoderDelay = -1;
    out.encoderPadding = -1;
    if (h.layer != 3)
        return;
    size_t side = h.version == 1 ? (h.channels == 2 ? 32 : 17) : (h.channels == 2 ? 17 : 9);
    size_t x = 4 + side + (h.protectedByCrc ? 2 : 0);
    if (x + 8 <= n && (memcmp(frame + x, "Xing", 4) == 0 || memcmp(frame + x, "Info", 4) == 0)) {
        out.present = true;
        uint32_t flags = Bytes::Be32(frame + x + 4);
        size_t q = x + 8;
        if (flags & 1) {
            if (q + 4 > n)
                return;
            out.frames = Bytes::Be32(frame + q);
            q += 4;
        }
        if (flags & 2)
            q += 4;
        if (flags & 4)
            q += 100;
        if (flags & 8)
            q += 4;
        // LAME extension: 9-byte encoder name, then the delay and padding 21 bytes in, 12 bits each.
        if (q + 24 <= n && (memcmp(frame + q, "LAME", 4) == 0 || memcmp(frame + q, "Lavc", 4) == 0 ||
                            memcmp(frame + q, "Lavf", 4) == 0)) {
            const uint8_t *d = frame + q + 21;
            out.encoderDelay = (d[0] << 4) | (d[1] >> 4);
            out.encoderPadding = ((d[1] & 0x0F) << 8) | d[2];
        }
        return;
    }
    if (36 + 18 <= n && memcmp(frame + 36, "VBRI", 4) == 0) {
        out.present = true;
        out.frames = Bytes::Be32(frame + 36 + 14);
    }
}
