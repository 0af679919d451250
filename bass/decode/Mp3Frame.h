// MPEG audio streams in a file: ID3v2 skipping, the first frame confirmed by those after it, and
// a scanner that walks the frames of a file while skipping junk. Free of Win32. The frame header
// and the info frame are parsed in common/Mp3Header.h, which the tag reader shares.
#pragma once
#include "common/Mp3Header.h"
#include "io/ByteSource.h"

// Size of the ID3v2 tag at p (header, body and footer), 0 when p holds none.
uint32_t Id3v2TagSize(const uint8_t *p, size_t n);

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
