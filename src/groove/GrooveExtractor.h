#pragma once
// Groove extraction: a drum loop becomes a DnaPattern, the custom "EGEN" groove.
//
// The loop's tempo and sixteenth grid come from its hits (OnsetAnalysis.h). The
// loop is taken to start on a bar's downbeat, and the grid is placed so that the
// hits on the beats sit on it (their median deviation is zero); every other step
// is measured against that grid. Per sixteenth step of the bar, over the loop's
// bars:
// - offset: the median deviation of the step's hits from the straight grid, in
//   sixteenths (positive = later); 0 for a step without hits;
// - velocity: the median level of the step's hits relative to the loudest step;
// - ghost: how many bars hold a weak hit on the step (one under 0.45 of the
//   median hit's level), per bar of the loop.
//
// Offline work on a worker thread: it allocates and takes up to a few hundred ms.

#include "dsp/DnaPattern.h"

namespace drv
{
// A loop must hold at least one bar and be no longer than this.
constexpr double minGrooveSeconds = 1.0;
constexpr double maxGrooveSeconds = 60.0;

enum class GrooveError
{
    none,
    tooShort,
    tooLong,
    noRhythm
};

struct GrooveAnalysis
{
    GrooveError error = GrooveError::none;
    double bpm = 0.0;
    int bars = 0;
    int hits[16] {}; // hits found per step over the whole loop
    DnaPattern pattern;
};

GrooveAnalysis extractGroove (const float* mono, int numSamples, double sampleRate);
} // namespace drv
