// Where a stream is in its source: the frame being heard, the length, and a seek. The ring holds
// frames at the device's rate from "base", the source frame the decoding side last sought to, so
// a source frame is base plus the ring position scaled by the two rates. A seek voids what is in
// the ring as a rewind does, and the decoding side goes to the frame on its own thread.
#include "engine/Stream.h"

void Stream::Seek(uint64_t frame)
{
    serial_++;
    base_ = seekTo_ = frame;
    seeked_ = true;
    written_ = consumed_ = 0;
    heard_.Reset();
    decodedAll_ = false;
    startBuffer = -1;
    fadeInDue_ = false;
    fadeInFrames_ = 0;
    fadeOpen_ = false;
}

uint64_t Stream::HeardFrame() const
{
    if (sourceRate_ == deviceRate_)
        return base_ + heard_.frames;
    return base_ + heard_.frames * (uint64_t)sourceRate_ / (uint64_t)deviceRate_;
}

void Stream::PublishLength()
{
    length_ = decoderLength_;
    lengthExact_ = decoderLengthExact_;
}

bool Stream::RunBackground()
{
    if (!decoder_->Background())
        return false;
    if (!decoderLengthExact_)  // a decode to the end has the last word
        decoderLength_ = decoder_->Length(&decoderLengthExact_);
    return true;
}
