#pragma once
// The input's first steps over a chunk: the split into the mono low band and
// the high pair, the level meter, the analysis bands and their onset
// envelopes, the reswing lines and the fixed paths (dry pair and low band)
// read back at the path's delay.
// Nothing here depends on what the analysis decides, so the whole chunk runs
// before any sample of it is looked at. One loop, compiled for each
// instruction set (InputKernels.cpp).

#include "dsp/Crossover.h"
#include "dsp/DelayBank.h"
#include "dsp/DelayLine.h"
#include "dsp/HitAnalysis.h"
#include "dsp/Reswing.h"
#include "dsp/Smoothing.h"
#include "dsp/simd/Isa.h"
#include "dsp/simd/Lanes.h"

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

    // The two onset envelopes (lanes 0 and 1) and the meter (lane 2) step
    // side by side, each lane with the arithmetic of its own filter. The
    // meter has no low-pass: its lane's coefficient is zero, so its input
    // passes as it is.
    struct Envelopes
    {
        using Lanes = simd::Floats4;
        Lanes lowPass, coefficient, state, attack, release;

        Envelopes (const RiseFilter& w, const RiseFilter& b, const Follower& m)
            : lowPass { w.lowPass, b.lowPass, 0.0f, 0.0f },
              coefficient { w.coefficient, b.coefficient, 0.0f, 0.0f },
              state { w.fast.state, b.fast.state, m.state, 0.0f },
              attack { w.fast.attack, b.fast.attack, m.attack, 0.0f },
              release { w.fast.release, b.fast.release, m.release, 0.0f }
        {
        }

        Lanes step (float mid, float peak)
        {
            const Lanes x { mid, mid, peak, 0.0f };
            lowPass += (x - lowPass) * coefficient;
            const Lanes rise = simd::abs (x - lowPass);
            state += (rise - state) * (rise > state ? attack : release);
            return state;
        }

        void storeTo (RiseFilter& w, RiseFilter& b, Follower& m) const
        {
            w.lowPass = lowPass[0];
            b.lowPass = lowPass[1];
            w.fast.state = state[0];
            b.fast.state = state[1];
            m.state = state[2];
        }
    };

    // The states work on copies, kept in registers: the chunk's float stores
    // could otherwise be their states for all the compiler knows. The split
    // hands a sample's bands over one step late (MonoLowSplit::Pipeline), so
    // the envelopes and the meter trail by one.
    [[gnu::always_inline]] static void run (const InputFront& f, const Chunk& c, int n)
    {
        if (n <= 0)
            return;
        MonoLowSplit split = f.split;
        Envelopes envelopes (f.whole, f.bright, f.level);
        // The dry pair's buffers hold the checked input until the split
        // replaces it with the dry pair, sample by sample.
        for (int i = 0; i < n; ++i)
        {
            c.dryL[i] = finiteOrSilence (c.left[i]);
            c.dryR[i] = finiteOrSilence (c.right[i]);
        }
        float peak = 0.0f; // the meter's input of the sample before
        const auto bandsOf = [&] (int i, const MonoLowSplit::Bands& b) {
            const float low = 0.5f * b.lowSum;
            const float mid = 0.5f * (b.highL + b.highR);
            c.mid[i] = mid;
            c.low[i] = low;
            const auto levels = envelopes.step (mid, peak);
            c.wholeLevel[i] = levels[0];
            c.brightLevel[i] = levels[1];
            f.reswing.write (b.highL, b.highR);
            c.lowPath[i] = low;
        };
        // Below 120 Hz only the delayed mono low band reaches the mix. The
        // dry pair takes the phase of the split, so blending it with the
        // split bands cancels nothing around 120 Hz.
        MonoLowSplit::Pipeline pipe (split);
        const auto dry = [&] (int i, Pair pair) {
            c.dryL[i] = pair.left();
            c.dryR[i] = pair.right();
        };
        dry (0, pipe.start (c.dryL[0], c.dryR[0]));
        peak = std::max (std::abs (c.dryL[0]), std::abs (c.dryR[0]));
        for (int i = 1; i < n; ++i)
        {
            const float inL = c.dryL[i], inR = c.dryR[i];
            MonoLowSplit::Bands before;
            dry (i, pipe.step (inL, inR, before));
            bandsOf (i - 1, before);
            peak = std::max (std::abs (inL), std::abs (inR));
        }
        bandsOf (n - 1, pipe.finish());
        // The fixed paths are plain delays: the chunk goes in whole, and each
        // sample's read, taken after all of it, reaches as much further back.
        float* const paths[] = { c.dryL, c.dryR, c.lowPath };
        for (int p = 0; p < 3; ++p)
        {
            f.fixedPaths[p].writeBlock (paths[p], n);
            f.fixedPaths[p].copyOldestFirst (f.pathDelay + n - 1, n, paths[p]);
        }
        f.split = split;
        envelopes.storeTo (f.whole, f.bright, f.level);
    }

    using Kernel = void (*) (const InputFront&, const Chunk&, int n);
};

extern const simd::KernelSet<InputFront::Kernel> inputFrontKernels;
} // namespace drv
