#pragma once
// Tape and time: a short modulated delay on the reswung high band. Wow, a
// 7.3 Hz flutter and a slow pitch drift bend the read position, and a time
// offset drawn anew every bar leans the bar earlier or later while returning
// to zero on every downbeat. Runs on the output clock.

#include "dsp/DelayBank.h"
#include "dsp/RandomWalk.h"
#include "dsp/simd/Isa.h"

#include <cstdint>

namespace drv
{
// The block's depths, each already a plain parameter value.
struct TapeDepth
{
    float band = 0.0f;    // wow and flutter
    float tonhojd = 0.0f; // slow pitch drift
    float tid = 0.0f;     // per-bar lean
    float weight = 0.0f;  // motionWeight
};

// Where each sample of a span reads: the frame of its oldest tap and the
// weight of the newer sample (0: the whole delay, read as it is); a negative
// frame for a sample at rest, which reads silence.
struct TapeReads
{
    static constexpr int size = 256;
    int32_t first[size];
    float t[size];
};

struct Tape
{
    static constexpr float maxOffsetMs = 8.5f;
    static constexpr int64_t noBar = INT64_MIN;

    // Allocates the lines and restarts the walks from their seeds; the flutter
    // phase and the bar memory carry on. Picks the read kernel for the
    // instruction set.
    void prepare (double sampleRate, int32_t tapeCentreSamples, simd::Isa isa = simd::best());

    // Writes the pair, then reads it back at the modulated delay.
    void step (float& left, float& right, double ppqOut, const TapeDepth& depth);
    // n steps in place, sample i on the output clock ppqOut[i].
    void process (float* left, float* right, const double* ppqOut, int n, const TapeDepth& depth);

    // The delay at rest (no modulation); read after the write, as in Reswing.
    int32_t centreLatency() const { return static_cast<int32_t> (centre) - 1; }

    // Advances the modulators by one sample and returns the clamped delay
    // offset in ms.
    float advance (double ppqOut, const TapeDepth& depth);

    // True when silence comes in and the lines hold nothing but exact zeros:
    // every read is then zero whatever the delay.
    bool resting (float left, float right) const
    {
        return restWhenSilent && left == 0.0f && right == 0.0f && zeroWrites >= lines.size();
    }

    // n resting steps at once: only the modulators move, exactly as n steps
    // would move them.
    void rest (int64_t n);

    // The reads of a span: every frame its samples read is in the lines
    // when the span's writes are done.
    using Kernel = void (*) (const float* frames, const TapeReads& reads, int n, float* left, float* right);
    Kernel kernel = nullptr;

    DelayBank<2> lines; // left, right
    RandomWalk wow, drift;
    float flutterPhase = 0.0f; // of the 7.3 Hz flutter, in turns
    float flutterIncrement = 0.0f;
    float barOffset = 0.0f;
    int64_t bar = noBar;
    float rate = 48000.0f;
    float centre = 0.0f;
    int64_t zeroWrites = 0; // frames of exact zeros written in a row
    bool restWhenSilent = true; // false: always the full step (the plain form)

private:
    // The flutter, wow and drift phases moved on by one sample.
    void move();
    // The writes of n samples and where each reads.
    void writeSpan (const float* left, const float* right, const double* ppqOut, int n, const TapeDepth& depth);

    // The longest span whose later writes cannot reach a frame an earlier
    // read of it needs.
    int readSpan = 1;
    TapeReads reads;
};

namespace tapeKernels
{
// The read kernel for the set, the baseline one where the machine lacks it.
Tape::Kernel pick (simd::Isa isa);
} // namespace tapeKernels
} // namespace drv
