// A file as the tag reader's source, through two small cached blocks: the reader asks for
// many small pieces near the start and near the end, which would otherwise each be a call
// into the system.
#pragma once
#include <windows.h>
#include "TagSource.h"

class TagFileSource : public TagSource {
public:
    // Takes the handle (the caller closes it after the source is gone).
    explicit TagFileSource(HANDLE file);
    ~TagFileSource() override;
    TagFileSource(const TagFileSource &) = delete;
    TagFileSource &operator=(const TagFileSource &) = delete;

    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;
    // Bytes read from the file so far: what a hostile file cost.
    uint64_t BytesRead() const { return bytesRead_; }

private:
    static const size_t kBlockBytes = 32 * 1024;
    size_t ReadFromFile(uint64_t pos, void *buf, size_t len);

    HANDLE file_;
    uint64_t size_ = 0;
    uint64_t bytesRead_ = 0;
    uint8_t *blocks_ = nullptr;  // two blocks of kBlockBytes
    uint64_t blockAt_[2] = {0, 0};
    size_t blockLen_[2] = {0, 0};
    int lastUsed_ = 0;
};
