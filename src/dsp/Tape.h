#pragma once
// Tape and time: a short modulated delay on the reswung high band. Wow, a
// 7.3 Hz flutter and a slow pitch drift bend the read position, and a time
// offset drawn anew every bar leans the bar earlier or later while returning
// to zero on every downbeat. Runs on the output clock.

#include "dsp/DelayBank.h"
#include "dsp/RandomWalk.h"
#include "dsp/simd/Isa.h"

#include <algorithm>
#include <cstdint>

namespace drv
{
// The tape's settings: its depths, each already a plain parameter value.
struct TapeSettings
{
    float band = 0.0f;    // wow and flutter
    float tonhojd = 0.0f; // slow pitch drift
    float tid = 0.0f;     // per-bar lean
    float weight = 0.0f;  // motionWeight

    static constexpr float maxOffsetMs = 8.5f;
};

// Per sample of a span: the modulators' state its delay offset comes from,
// and where it reads: the frame of its oldest tap and the row of its sinc
// weights; a negative frame for a sample at rest, which reads silence, and a
// negative row for a whole delay, read as it is.
struct TapeSpan
{
    static constexpr int size = 256;
    float wowPrevious[size] {}, wowTarget[size] {}, wowPhase[size] {};
    float driftPrevious[size] {}, driftTarget[size] {}, driftPhase[size] {};
    float flutterPhase[size] {}, barPhase[size] {}, barOffset[size] {};
    int32_t written[size] {}; // the write index after the sample's write; −1 at rest
    int32_t first[size] {};
    int32_t row[size] {};

    // Sample i's delay offset in ms, clamped; a plain function of the
    // state, so a span's offsets can be computed side by side.
    float offsetMs (int i, const TapeSettings& depth) const;
};

// What a span's reads need besides the span.
struct TapeRead
{
    const float* frames;
    int32_t mask;
    float centre;
    float rate;
    TapeSettings depth;
};

// What bends the read: the walks, the flutter and the bar's lean. One value,
// so a span's loop can move a copy of it in registers.
struct TapeModulators
{
    static constexpr int64_t noBar = INT64_MIN;

    RandomWalk wow, drift;
    float flutterPhase = 0.0f; // of the 7.3 Hz flutter, in turns
    float flutterIncrement = 0.0f;
    float barOffset = 0.0f;
    int64_t bar = noBar;

    // The flutter, wow and drift phases moved on by one sample.
    void move();
    // Moved on by one sample, the state kept as sample i of the span.
    void record (TapeSpan& span, int i, double ppqOut);
    // The phase in the bar of ppqOut, its offset drawn when the bar changes.
    float barPhase (double ppqOut);
};

struct Tape : TapeModulators
{
    static constexpr float maxOffsetMs = TapeSettings::maxOffsetMs;

    // Allocates the lines and restarts the walks from their seeds; the flutter
    // phase and the bar memory carry on. Picks the read kernel for the
    // instruction set.
    void prepare (double sampleRate, int32_t tapeCentreSamples, simd::Isa isa);

    void set (const TapeSettings& s) { settings = s; }

    // The plain form: writes the pair, moves the modulators, then reads the
    // pair back at the modulated delay, one wide-band read.
    void step (float& left, float& right, double ppqOut);
    // n steps in place, sample i on the output clock ppqOut[i]: a span's
    // writes first, then its reads through the kernel.
    void process (float* left, float* right, const double* ppqOut, int n);

    // The delay at rest (no modulation); read after the write, as in Reswing.
    int32_t centreLatency() const { return static_cast<int32_t> (centre) - 1; }

    // Advances the modulators by one sample and returns the clamped delay
    // offset in ms.
    float advance (double ppqOut);

    // True when the lines hold nothing but exact zeros: a silent step then
    // reads zero whatever the delay, and only the modulators move.
    bool resting() const { return restWhenSilent && zeroWrites >= lines.size(); }

    // n resting steps at once: only the modulators move, exactly as n steps
    // would move them.
    void rest (int64_t n);

    // The delays and reads of a span, after its writes: every frame its
    // samples read is in the lines by then.
    using Kernel = void (*) (TapeSpan& span, int n, const TapeRead& read, float* left, float* right);
    simd::Picked<Kernel> kernel;

    DelayBank<2> lines; // left, right
    float rate = 48000.0f;
    float centre = 0.0f;
    TapeSettings settings;
    int64_t zeroWrites = 0; // frames of exact zeros written in a row
    bool restWhenSilent = true; // false: always the full step (the plain form)

private:
    // The writes of n samples and each one's modulator state.
    void writeSpan (const float* left, const float* right, const double* ppqOut, int n);
    // The writes alone; false when a frame may have rested (span.written < 0).
    bool writeFrames (const float* left, const float* right, int n);
    // The bar phases and offsets of a span whose samples all sound.
    bool placeInBar (const double* ppqOut, int n);

    // The longest span whose later writes cannot reach a frame an earlier
    // read of it needs.
    int readSpan = 1;
    TapeSpan span;
};

inline float TapeSpan::offsetMs (int i, const TapeSettings& depth) const
{
    const float wobble
        = 0.6f * RandomWalk::valueAt (wowPrevious[i], wowTarget[i], wowPhase[i]) + 0.04f * sinTurn (flutterPhase[i]);
    const float ms = (sinHalfTurn (barPhase[i]) * depth.tid * 4.0f * barOffset[i] + depth.band * wobble
                      + depth.tonhojd * 4.5f * RandomWalk::valueAt (driftPrevious[i], driftTarget[i], driftPhase[i]))
                     * depth.weight;
    // std::clamp's order of comparisons, on values rather than references,
    // which a vectorised loop can select between.
    constexpr float limit = TapeSettings::maxOffsetMs;
    return ms < -limit ? -limit : (limit < ms ? limit : ms);
}

extern const simd::KernelSet<Tape::Kernel> tapeKernels;
} // namespace drv
