// A range of a file on disk as a ByteSource, read through a small cache.
#pragma once
#include "io/ByteSource.h"
#include <windows.h>

class FileSource : public ByteSource {
public:
    ~FileSource() override;
    // Opens a UTF-16 or ANSI path; offset and length (0 = to the end) select the range.
    // Null when the file cannot be opened or the offset lies past its end.
    static FileSource *Open(const void *path, bool wide, uint64_t offset, uint64_t length);

    uint64_t Size() const override { return length_; }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;

private:
    FileSource() {}
    size_t ReadFromFile(uint64_t pos, void *buf, size_t len);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t offset_ = 0;
    uint64_t length_ = 0;
    uint8_t *cache_ = nullptr;
    uint64_t cachePos_ = 0;
    size_t cacheLen_ = 0;
};
