// The audio library's former rate converter (4-point cubic interpolation, no anti-aliasing
// filter), kept as the baseline the bench measures the windowed-sinc converter against.
#pragma once

class CatmullRomResampler {
public:
    // Input rate to output rate; equal rates copy the frames through.
    void Reset(int inRate, int outRate);
    bool Passthrough() const { return step_ == 1.0; }
    // Output frames that inFrames input frames can give at most.
    int MaxOutput(int inFrames) const { return (int)(inFrames / step_) + 2; }
    // Input frames that give about outFrames output frames (at least 1).
    int InputFor(int outFrames) const;
    // Converts inFrames stereo frames; out must hold MaxOutput(inFrames) frames. Returns the frames written.
    int Process(const float *in, int inFrames, float *out);

private:
    double step_ = 1.0;  // input frames per output frame
    double pos_ = 2.0;   // position of the next output frame minus one, in frames of history + input
    float hist_[6] = {0, 0, 0, 0, 0, 0};  // the last three input frames
};
