// MPEG audio frames: header decoding, ID3v2 skipping, Xing/Info/LAME and VBRI headers,
// and a scanner that walks the frames of a file while skipping junk. Free of Win32.
#pragma once
#include "io/ByteSource.h"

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
bool ParseMp3Header(const uint8_t h[4], Mp3Header &out);

// Same stream parameters, so the frames can go through one decoder.
bool Mp3SameStream(const Mp3Header &a, const Mp3Header &b);

// Size of the ID3v2 tag at p (header, body and footer), 0 when p holds none.
uint32_t Id3v2TagSize(const uint8_t *p, size_t n);

struct Mp3InfoFrame {
    bool present;        // the frame is a Xing, Info or VBRI header, not audio
    uint32_t frames;     // audio frames the header announces, 0 when unknown
    int encoderDelay;    // samples the encoder put in front, -1 when unknown
    int encoderPadding;  // samples it added at the end, -1 when unknown
};

// Looks for a Xing/Info (with LAME extension) or VBRI header inside the first frame.
void ParseMp3InfoFrame(const uint8_t *frame, size_t n, const Mp3Header &h, Mp3InfoFrame &out);

struct Mp3StreamInfo {
    Mp3Header first;      // parameters of the stream
    uint64_t audioStart;  // offset of the first audio frame (after tags and the info frame)
    Mp3InfoFrame info;
};

// Finds the MPEG audio stream in src: skips ID3v2 tags and leading junk, confirms the first frame
// by the frames that follow it, and recognises an info frame. False when src holds no such stream.
bool ProbeMp3(ByteSource &src, Mp3StreamInfo &out);

// Walks the frames of one stream from a start offset, skipping bytes that are no matching frame.
class Mp3FrameScanner {
public:
    Mp3FrameScanner(ByteSource &src, const Mp3Header &ref, uint64_t start);
    // Next frame's offset and header; false at the end of the stream.
    bool Next(uint64_t &offset, Mp3Header &h);
    void Restart(uint64_t start) { pos_ = start; }

private:
    bool HeaderAt(uint64_t pos, Mp3Header &h);
    ByteSource &src_;
    Mp3Header ref_;
    uint64_t pos_;
    uint64_t end_;
};
