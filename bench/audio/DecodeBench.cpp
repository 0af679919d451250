// Decode throughput of each format: seconds of audio decoded per second of CPU time, with the
// files read from memory so the disk does not count. Usage: decode_bench FILE...
#include "io/ByteSource.h"
#include "CpuSeconds.h"
#include "decode/Decoder.h"
#include "decode/OpenDecoder.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        FILE *f = fopen(argv[i], "rb");
        if (!f) {
            printf("%s: cannot open\n", argv[i]);
            return 1;
        }
        std::vector<uint8_t> data;
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        fclose(f);
        MemorySource src(data.data(), data.size());
        // Opening time matters between tracks: the next stream is opened after the end notice.
        LARGE_INTEGER freq, t0, t1;
        QueryPerformanceFrequency(&freq);
        double openMs = 0;
        const int opens = 10;
        for (int k = 0; k < opens; k++) {
            QueryPerformanceCounter(&t0);
            Decoder *probe = OpenDecoder(src, nullptr);
            QueryPerformanceCounter(&t1);
            delete probe;
            openMs += (t1.QuadPart - t0.QuadPart) * 1000.0 / freq.QuadPart;
        }
        Decoder *d = OpenDecoder(src, nullptr);
        if (!d) {
            printf("%s: no decoder\n", argv[i]);
            return 1;
        }
        std::vector<float> out((size_t)kDecodeChunkFrames * d->Channels());
        double frames = 0;
        double start = CpuSeconds();
        int rounds = 0;
        do {
            d->Rewind();
            int got;
            while ((got = d->Read(out.data(), kDecodeChunkFrames)) > 0)
                frames += got;
            rounds++;
        } while (CpuSeconds() - start < 2.0 && rounds < 1000);
        double cpu = CpuSeconds() - start;
        double audio = frames / d->SampleRate();
        printf("%s: %.1f s of audio in %.3f s CPU: %.0f s of audio per CPU second, open %.2f ms, %.0f frames\n",
               argv[i], audio, cpu, cpu > 0 ? audio / cpu : 0.0, openMs / opens, frames / rounds);
        delete d;
    }
    return 0;
}
