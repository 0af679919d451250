// Sample-rate conversion of stereo float frames: a polyphase windowed-sinc low-pass (Kaiser
// window), band-limited so that a change of rate neither folds the top octave back into the
// audible band nor leaves images above it. Free of Win32.
#pragma once
#include <stdint.h>

class Resampler {
public:
    Resampler() {}
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Builds the filter for the two rates (its tables and the history are allocated here, never
    // while converting) and clears the history; false when memory runs out. Equal rates copy
    // the frames through untouched.
    bool Setup(int inRate, int outRate);
    // Back to the start of a stream: the history is silence again. No allocation.
    void Reset();
    // Where the first output frame falls from now on (at Reset too): lead / OutputsPer() of an
    // input frame after the first input frame, with lead below InputsPer(). A stream that
    // follows another at the same rates starts at the other's EndLead, so the output frames of
    // both lie on the one grid a conversion of the two as one would give.
    void SetStartLead(int lead);
    // After Flush: how far past the last input frame the next output frame would have fallen,
    // in the same units (the start lead again when no frame came at all).
    int EndLead() const;
    // The reduced ratio of the rates: OutputsPer() output frames for every InputsPer() input.
    int OutputsPer() const { return up_; }
    int InputsPer() const { return down_; }
    bool Passthrough() const { return taps_ == 0; }
    // Output frames that inFrames input frames can give at most, Flush's included.
    int MaxOutput(int inFrames) const;
    // Input frames whose output, Flush's included, fits in outFrames frames (at least 1).
    int InputFor(int outFrames) const;
    // Converts inFrames stereo frames; out must hold MaxOutput(inFrames) frames. Returns the
    // frames written. The first output frame falls on the first input frame (or the start lead
    // after it): the filter's delay is taken up by its history, never heard as a shift.
    int Process(const float *in, int inFrames, float *out);
    // At the end of the stream: the output frames still held back by the filter (up to the
    // last input frame's time), into out, which must hold MaxOutput(0) frames. After a
    // flush only Reset starts a stream again.
    int Flush(float *out);
    // Filter length in input frames (0 when passing through), and phases in its table.
    int Taps() const { return taps_; }
    int Phases() const { return phases_; }

private:
    void Release();
    int Run(float *out);
    void Append(const float *in, int frames);
    void Compact();
    void Prime();

    int taps_ = 0;          // filter length in input frames, a multiple of 8
    int up_ = 1, down_ = 1; // output frames per input frame as the fraction up_ / down_, reduced
    int stepWhole_ = 1, stepPart_ = 0;  // down_ / up_ as a whole and a remainder
    int phases_ = 0;        // rows in the table: up_ when exact, else kTablePhases (interpolated)
    bool interpolate_ = false;
    float *table_ = nullptr;  // phases_ rows of taps_ coefficients (+1 row and a row of
                              // differences each when interpolating), 16-byte aligned
    float *deltas_ = nullptr;
    void *block_ = nullptr;   // the one allocation that holds table and history
    float *hist_[2] = {nullptr, nullptr};  // input per channel
    int capacity_ = 0;        // frames each history holds
    int fill_ = 0;            // frames in the history
    int at_ = 0;              // history frame at or just before the next output frame's time
    int phase_ = 0;           // and how far past it, in 1/up_ of a frame
    int startLead_ = 0;       // the first output frame's time past the first input frame, in 1/up_
    int end_ = -1;            // after Flush: one past the last input frame, else -1
    bool primed_ = false;     // the frames before the first are made
};
