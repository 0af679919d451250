// Plain PCM and float WAV data read straight from the file.
#pragma once
#include "decode/Decoder.h"
#include "decode/RiffWave.h"

// The decoder reads src (which must outlive it); null when the format is not plain PCM or float.
Decoder *CreateWaveDecoder(ByteSource &src, const WaveInfo &info);
