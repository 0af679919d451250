// Prints what the tag reader finds in each file given, one line each, natively (POSIX): for
// looking at a file by hand, for the regression run and for the bench against mutagen.
//   tagdump [-cp CODEPAGE] [-q] FILE...    -q prints only a count of titles found
#include "ByteSource.h"
#include "TrackInfo.h"
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the tags of each file named on the command line and prints them as UTF-8. main opens a
// descriptor, lends it to a source for a single ReadTrackInfo call and closes it straight after,
// so the source must not be read past that point: it never owns the descriptor. What is printed
// then comes from the filled TrackInfo alone.
class PosixSource : public ByteSource {
public:
    explicit PosixSource(int fd) : fd_(fd)
    {
        struct stat st;
        // A failed fstat gives size 0, so the file looks empty to the reader.
        size_ = fstat(fd, &st) == 0 ? (uint64_t)st.st_size : 0;
    }
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override
    {
        // pread takes its own offset, so calls share no file position. Errors and end of file both
        // return 0, and a short read returns its smaller count.
        ssize_t n = pread(fd_, buf, len, (off_t)pos);
        return n > 0 ? (size_t)n : 0;
    }

private:
    int fd_;
    uint64_t size_;
};

void PrintUtf8(const char16_t *s)
{
    for (; *s; s++) {
        uint32_t c = *s;
        // Looking at s[1] stays in bounds, as it is at worst the terminator. The pair D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++s - 0xDC00);
        if (c < 0x80) putchar((int)c);
        else if (c < 0x800) printf("%c%c", 0xC0 | (c >> 6), 0x80 | (c & 0x3F));
        else if (c < 0x10000) printf("%c%c%c", 0xE0 | (c >> 12), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F));
        else printf("%c%c%c%c", 0xF0 | (c >> 18), 0x80 | ((c >> 12) & 0x3F), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    unsigned codePage = 1252;
    bool quiet = false;
    int i = 1;
    // Options end at the first argument without a dash, so one placed after a file name is opened
    // as a file.
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (!strcmp(argv[i], "-cp") && i + 1 < argc)
            codePage = (unsigned)atoi(argv[++i]);
        else if (!strcmp(argv[i], "-q"))
            quiet = true;
    }
    long titles = 0;
    for (; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0)
            continue;
        TrackInfo info;
        PosixSource src(fd);
        bool known = ReadTrackInfo(src, codePage, info);
        close(fd);
        titles += info.title[0] != 0;
        if (quiet)
            continue;
        printf("%s: format %u%s len %u ms", argv[i], info.format, known ? "" : " (unknown)", info.lengthMs);
        if (info.flags & kTrackLengthExact)
            printf(" (%llu at %u)", (unsigned long long)info.lengthSamples, info.sampleRate);
        // Must stay in step with names below, as one index walks both.
        const char16_t *fields[] = {info.title, info.artist, info.album, info.albumArtist, info.track, info.year};
        const char *names[] = {"title", "artist", "album", "albumartist", "track", "year"};
        for (int f = 0; f < 6; f++) {
            if (!fields[f][0])
                continue;
            printf(" | %s=", names[f]);
            PrintUtf8(fields[f]);
        }
        printf("\n");
    }
    if (quiet)
        printf("%ld titles\n", titles);
    return 0;
}
