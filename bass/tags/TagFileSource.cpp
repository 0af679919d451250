// The cached file source, and the reader's entry for a path.
#include "TagFileSource.h"
#include "TagHeap.h"
#include "TrackInfo.h"
#include <string.h>

TagFileSource::TagFileSource(HANDLE file) : file_(file)
{
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
        size_ = (uint64_t)size.QuadPart;
    blocks_ = (uint8_t *)TagAlloc(2 * kBlockBytes);
}

TagFileSource::~TagFileSource() { TagFree(blocks_); }

size_t TagFileSource::ReadFromFile(uint64_t pos, void *buf, size_t len)
{
    // ReadFile takes a DWORD count; the reader never asks for more than a megabyte at once.
    if (len > 0x7FFFFFFF)
        len = 0x7FFFFFFF;
    OVERLAPPED at;
    memset(&at, 0, sizeof at);
    at.Offset = (DWORD)pos;
    at.OffsetHigh = (DWORD)(pos >> 32);
    DWORD got = 0;
    if (!ReadFile(file_, buf, (DWORD)len, &got, &at))
        return 0;
    bytesRead_ += got;
    return got;
}

size_t TagFileSource::ReadAt(uint64_t pos, void *buf, size_t len)
{
    if (pos >= size_)
        return 0;
    if (len > size_ - pos)
        len = (size_t)(size_ - pos);
    if (!blocks_ || len > kBlockBytes)
        return ReadFromFile(pos, buf, len);
    uint8_t *out = (uint8_t *)buf;
    size_t done = 0;
    while (done < len) {
        uint64_t p = pos + done;
        int slot = -1;
        for (int i = 0; i < 2; i++)
            if (blockLen_[i] && p >= blockAt_[i] && p < blockAt_[i] + blockLen_[i])
                slot = i;
        if (slot < 0) {
            // Blocks start at 4 KB boundaries, but one near the end of the file ends there,
            // so the reads of the tags at the end share it.
            slot = 1 - lastUsed_;
            uint64_t from = p & ~(uint64_t)4095;
            if (size_ - from < kBlockBytes && size_ > kBlockBytes)
                from = size_ - kBlockBytes;
            if (from > p)
                from = p;
            blockAt_[slot] = from;
            blockLen_[slot] = ReadFromFile(from, blocks_ + slot * kBlockBytes, kBlockBytes);
            if (p >= from + blockLen_[slot]) {
                blockLen_[slot] = 0;
                break;
            }
        }
        lastUsed_ = slot;
        size_t off = (size_t)(p - blockAt_[slot]);
        size_t k = blockLen_[slot] - off;
        if (k > len - done)
            k = len - done;
        memcpy(out + done, blocks_ + slot * kBlockBytes + off, k);
        done += k;
    }
    return done;
}

bool ReadTrackInfoFromFile(const wchar_t *path, unsigned codePage, TrackInfo &out)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        memset(&out, 0, sizeof out);
        return false;
    }
    bool known;
    {
        TagFileSource src(file);
        known = ReadTrackInfo(src, codePage, out);
    }
    CloseHandle(file);
    return known;
}
