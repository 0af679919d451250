// The file source, and the reader's entry for a path.
#include "TagFileSource.h"
#include "TrackInfo.h"
#include <string.h>

TagFileSource::TagFileSource(HANDLE file) : file_(file)
{
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
        size_ = (uint64_t)size.QuadPart;
}

size_t TagFileSource::ReadFromFile(uint64_t pos, void *buf, size_t len)
{
    // The file pointer is moved only when the read is not where the last one ended, and not
    // through an OVERLAPPED offset: under Wine, reads with one measured slower (bench/tags).
    if (pos != filePos_) {
        LARGE_INTEGER to;
        to.QuadPart = (LONGLONG)pos;
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN))
            return 0;
        filePos_ = pos;
    }
    DWORD got = 0;
    // The reader asks for a megabyte at most, far below what a DWORD counts.
    if (len > 0x40000000 || !ReadFile(file_, buf, (DWORD)len, &got, nullptr)) {
        filePos_ = ~0ull;
        return 0;
    }
    filePos_ += got;
    bytesRead_ += got;
    return got;
}

bool TagFileSource::Load(Window &w, uint8_t *mem, uint64_t at, size_t len)
{
    w.at = at;
    w.len = ReadFromFile(at, mem, len);
    w.loaded = true;
    return w.len > 0;
}

size_t TagFileSource::ReadAt(uint64_t pos, void *buf, size_t len)
{
    if (pos >= size_)
        return 0;
    if (len > size_ - pos)
        len = (size_t)(size_ - pos);
    uint8_t *out = (uint8_t *)buf;
    const uint64_t tailAt = size_ > kEdgeBytes ? size_ - kEdgeBytes : 0;
    size_t done = 0;
    while (done < len) {
        uint64_t p = pos + done;
        size_t want = len - done;
        Window *w;
        uint8_t *mem;
        if (p < kEdgeBytes) {
            w = &head_, mem = mem_;
            if (!w->loaded)
                Load(*w, mem, 0, size_ < kEdgeBytes ? (size_t)size_ : kEdgeBytes);
        } else if (p >= tailAt) {
            w = &tail_, mem = mem_ + kEdgeBytes;
            if (!w->loaded)
                Load(*w, mem, tailAt, (size_t)(size_ - tailAt));
        } else {
            // Between the two: a large read goes straight to the caller, a small one through
            // the block (which stops where the tail begins).
            uint64_t upTo = tailAt - p < want ? tailAt - p : want;
            if (upTo > kBlockBytes) {
                size_t got = ReadFromFile(p, out + done, (size_t)upTo);
                done += got;
                if (got < upTo)
                    break;
                continue;
            }
            w = &block_, mem = mem_ + 2 * kEdgeBytes;
            if (!w->loaded || p < w->at || p >= w->at + w->len) {
                uint64_t from = p & ~(uint64_t)4095;
                Load(*w, mem, from, tailAt - from < kBlockBytes ? (size_t)(tailAt - from) : kBlockBytes);
            }
        }
        if (p < w->at || p >= w->at + w->len)
            break;  // the file is shorter than it said, or a read failed
        size_t off = (size_t)(p - w->at);
        size_t k = w->len - off < want ? w->len - off : want;
        memcpy(out + done, mem + off, k);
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
