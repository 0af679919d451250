// What every decoder can do without knowing its format: seek by decoding from the start.
#include "decode/Decoder.h"
#include <stdlib.h>

bool Decoder::Skip(uint64_t frames)
{
    const int chunk = 1024;
    float *scratch = (float *)malloc(sizeof(float) * chunk * (channels_ > 0 ? channels_ : 1));
    if (!scratch)
        return false;
    while (frames > 0) {
        int n = Read(scratch, frames < (uint64_t)chunk ? (int)frames : chunk);
        if (n <= 0)
            break;
        frames -= (uint64_t)n;
    }
    free(scratch);
    return frames == 0;
}

bool Decoder::Seek(uint64_t frame)
{
    return Rewind() && Skip(frame);
}
