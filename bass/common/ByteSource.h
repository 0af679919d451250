// Random-access byte input: the interface every parser, decoder and the tag reader reads
// through, and the source over a block of memory. Free of Win32 so the parsers build and fuzz on
// any system; the sources over files are each side's own (a file range for the decoders, a file
// with its head and tail cached for the tag reader).
#pragma once
#include <stddef.h>
#include <stdint.h>

class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual uint64_t Size() const = 0;
    // Copies up to len bytes from pos; returns the count copied (short at the end or on error).
    virtual size_t ReadAt(uint64_t pos, void *buf, size_t len) = 0;

    bool ReadExact(uint64_t pos, void *buf, size_t len) { return ReadAt(pos, buf, len) == len; }
};

// Bytes the caller keeps alive for as long as the source is used.
class MemorySource : public ByteSource {
public:
    MemorySource(const void *data, size_t size) : data_(static_cast<const uint8_t *>(data)), size_(size) {}
    uint64_t Size() const override { return size_; }
    // Out of line: seen by every reader, the compiler would guess at each call that this is the
    // source and copy its body there (6 KB more in bass.dll).
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;
    const uint8_t *Data() const { return data_; }

private:
    const uint8_t *data_;
    size_t size_;
};
