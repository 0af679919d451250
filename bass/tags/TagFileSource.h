// A file as the tag reader's source. Tags and headers sit near the start and the end of a
// file, so the first and the last 32 KB are each read once, in one call, when first asked
// for, and every small read in them is served from memory; what lies between goes through
// one more cached block. Most files so cost two reads, however many pieces the reader takes.
// The buffers are part of the object (80 KB, on the caller's stack in ReadTrackInfoFromFile):
// a heap block of that size for every file would cost more than reading its tags.
#pragma once
#include <windows.h>
#include "ByteSource.h"

class TagFileSource : public ByteSource {
public:
    // Reads through the handle, which the caller closes after the source is gone.
    explicit TagFileSource(HANDLE file);
    TagFileSource(const TagFileSource &) = delete;
    TagFileSource &operator=(const TagFileSource &) = delete;

    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;
    // Bytes read from the file so far: what a hostile file cost.
    uint64_t BytesRead() const { return bytesRead_; }

private:
    static const size_t kEdgeBytes = 32 * 1024;
    static const size_t kBlockBytes = 16 * 1024;
    struct Window {
        uint64_t at;
        size_t len;
        bool loaded;
    };
    size_t ReadFromFile(uint64_t pos, void *buf, size_t len);
    bool Load(Window &w, uint8_t *mem, uint64_t at, size_t len);

    HANDLE file_;
    uint64_t size_ = 0;
    uint64_t bytesRead_ = 0;
    uint64_t filePos_ = 0;  // where the handle's file pointer is, as a fresh handle starts
    uint8_t mem_[2 * kEdgeBytes + kBlockBytes];  // head, tail and block, one after the other
    Window head_ = {0, 0, false}, tail_ = {0, 0, false}, block_ = {0, 0, false};
};
