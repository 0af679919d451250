// File range reader. Small reads (frame headers) are served from a 64 KB window; large
// ones go straight to ReadFile with an explicit offset, so no shared file pointer is kept.
#include "io/FileSource.h"
#include "app/LongPath.h"
#include <new>
#include <stdlib.h>
#include <string.h>

// Serves a range of a disk file by position. Open fills in the object only once handle, size and
// cache are all in hand. ReadAt clamps a request to the range and chooses between cache and file,
// while ReadFromFile does the reading for both and adds offset_. The cache window changes without
// a lock, so calls of ReadAt on one source must not overlap.
static const size_t kCacheBytes = 64 * 1024;

FileSource::~FileSource()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    free(cache_);
}

FileSource *FileSource::Open(const void *path, bool wide, uint64_t offset, uint64_t length)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h;
    if (wide) {
        // A wide path may be of any length; past MAX_PATH it opens in the "\\?\" form.
        wchar_t *longForm = LongPathForm((const WCHAR *)path);
        h = CreateFileW(longForm ? longForm : (const WCHAR *)path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (longForm)
            HeapFree(GetProcessHeap(), 0, longForm);
    } else {
        h = CreateFileA((const char *)path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                        nullptr);
    }
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size;
    // Pipes and consoles have no positions to read at, so only disk files pass. An offset equal to
    // the size is accepted and gives an empty source.
    if (!GetFileSizeEx(h, &size) || GetFileType(h) != FILE_TYPE_DISK || (uint64_t)size.QuadPart < offset) {
        CloseHandle(h);
        return nullptr;
    }
    FileSource *s = new (std::nothrow) FileSource();
    uint8_t *cache = (uint8_t *)malloc(kCacheBytes);
    if (!s || !cache) {
        // file_ is not set yet, so the destructor leaves the handle alone and it is closed here,
        // once.
        delete s;
        free(cache);
        CloseHandle(h);
        return nullptr;
    }
    uint64_t avail = (uint64_t)size.QuadPart - offset;
    s->file_ = h;
    s->offset_ = offset;
    // For a file of 1000 bytes and offset 200, a length of 0 or 900 both give 800.
    s->length_ = (length == 0 || length > avail) ? avail : length;
    s->cache_ = cache;
    return s;
}

size_t FileSource::ReadFromFile(uint64_t pos, void *buf, size_t len)
{
    size_t done = 0;
    while (done < len) {
        OVERLAPPED ov;
        memset(&ov, 0, sizeof ov);
        uint64_t at = offset_ + pos + done;
        ov.Offset = (DWORD)at;
        ov.OffsetHigh = (DWORD)(at >> 32);
        // ReadFile takes a 32-bit count, so a longer request goes in pieces of at most 1 GB.
        DWORD want = (len - done) > 0x40000000 ? 0x40000000 : (DWORD)(len - done);
        DWORD got = 0;
        // An error and the end of the file both stop the loop; the caller sees them as a short
        // count.
        if (!ReadFile(file_, (uint8_t *)buf + done, want, &got, &ov) || got == 0)
            break;
        done += got;
    }
    return done;
}

size_t FileSource::ReadAt(uint64_t pos, void *buf, size_t len)
{
    if (pos >= length_)
        return 0;
    if (len > length_ - pos)
        len = (size_t)(length_ - pos);
    if (len >= kCacheBytes / 2)
        return ReadFromFile(pos, buf, len);
    // A request not wholly inside the window refills it from pos. As len is below half the cache
    // here, the new window has room for all of it.
    if (pos < cachePos_ || pos + len > cachePos_ + cacheLen_) {
        cachePos_ = pos;
        size_t want = length_ - pos < kCacheBytes ? (size_t)(length_ - pos) : kCacheBytes;
        cacheLen_ = ReadFromFile(pos, cache_, want);
    }
    size_t off = (size_t)(pos - cachePos_);
    // After a short refill only the bytes that arrived are handed out, down to 0.
    size_t n = cacheLen_ > off ? cacheLen_ - off : 0;
    if (n > len)
        n = len;
    memcpy(buf, cache_ + off, n);
    return n;
}
