#pragma once
// The input's first steps over a chunk: the split into the mono low band and
// the high pair, the level meter, the analysis bands and their onset
// envelopes, the reswing lines and the fixed paths (dry pair and low band)
// read back at the path's delay.
// Nothing here depends on what the analysis decides, so the whole chunk runs
// before any sample of it is looked at. One loop, compiled for each
// instruction set (simd/InputKernels.cpp).

#include "dsp/Crossover.h"
#include "dsp/DelayBank.h"
#include "dsp/DelayLine.h"
#include "dsp/HitAnalysis.h"
#include "dsp/Reswing.h"
#include "dsp/Smoothing.h"
#include "dsp/simd/Isa.h"

#include <cmath>

namespace drv
{
// A NaN or infinite sample from upstream enters as silence, so it can reach
// no filter, line or feedback path.
inline float finiteOrSilence (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

struct InputFront
{
    Follower& level;
    MonoLowSplit& split;
    Reswing& reswing;
    DelayLine* fixedPaths;    // dry left, dry right, mono low band
    int32_t pathDelay;        // the read of the fixed paths
    RiseFilter &whole, &bright; // the onset envelopes of the analysis band

    struct Chunk
    {
        const float *left, *right;
        float *mid, *low;              // the analysis bands
        float *wholeLevel, *brightLevel; // their onset envelopes
        float *dryL, *dryR, *lowPath; // the fixed paths, after their delay once run
    };

    // The meter, the split and the envelopes work on copies, kept in
    // registers: the chunk's float stores could otherwise be their states
    // for all the compiler knows.
    [[gnu::always_inline]] static void run (const InputFront& f, const Chunk& c, int n)
    {
        Follower level = f.level;
        MonoLowSplit split = f.split;
        RiseFilter whole = f.whole, bright = f.bright;
        for (int i = 0; i < n; ++i)
        {
            const float inL = finiteOrSilence (c.left[i]), inR = finiteOrSilence (c.right[i]);
            level.process (std::max (std::abs (inL), std::abs (inR)));

            // Below 120 Hz only the delayed mono low band reaches the mix.
            // The dry pair takes the phase of the split, so blending it with
            // the split bands cancels nothing around 120 Hz.
            float lowSum, highL, highR;
            const Pair dry = split.splitWithPhase (inL, inR, lowSum, highL, highR);
            const float low = 0.5f * lowSum;
            const float mid = 0.5f * (highL + highR);
            c.mid[i] = mid;
            c.low[i] = low;
            c.wholeLevel[i] = whole.step (mid);
            c.brightLevel[i] = bright.step (mid);
            f.reswing.write (highL, highR);

            c.dryL[i] = dry.left();
            c.dryR[i] = dry.right();
            c.lowPath[i] = low;
        }
        // The fixed paths are plain delays: the chunk goes in whole, and each
        // sample's read, taken after all of it, reaches as much further back.
        float* const paths[] = { c.dryL, c.dryR, c.lowPath };
        for (int p = 0; p < 3; ++p)
        {
            f.fixedPaths[p].writeBlock (paths[p], n);
            f.fixedPaths[p].copyOldestFirst (f.pathDelay + n - 1, n, paths[p]);
        }
        f.level = level;
        f.split = split;
        f.whole = whole;
        f.bright = bright;
    }

    using Kernel = void (*) (const InputFront&, const Chunk&, int n);
};

extern const simd::KernelSet<InputFront::Kernel> inputFrontKernels;
} // namespace drv
