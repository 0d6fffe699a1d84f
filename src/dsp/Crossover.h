#pragma once
// Fourth-order Linkwitz–Riley split of one channel: two Butterworth low-passes
// in a row for the low band, two high-passes in a row for the high band.
// low + high has a flat magnitude and an all-pass phase.

#include "dsp/Svf.h"

namespace drv
{
struct Crossover
{
    Svf lowA, lowB, highA, highB;

    void prepare (float frequencyHz, float sampleRate)
    {
        const float f = std::min (frequencyHz, 0.45f * sampleRate);
        for (Svf* s : { &lowA, &lowB, &highA, &highB })
        {
            s->setCoefficients (f, butterworthK, sampleRate);
            s->reset();
        }
    }

    void split (float x, float& low, float& high)
    {
        low = lowB.lowPass (lowA.lowPass (x));
        high = highB.highPass (highA.highPass (x));
    }
};

// The phase the split gives a signal it does not keep apart: low + high of a
// Linkwitz–Riley split is the second-order Butterworth all-pass at the same
// frequency. A path that skips the split passes this, so blending it with a
// split path cancels nothing around the crossover.
struct CrossoverPhase
{
    StereoSvf allPass;

    void prepare (float frequencyHz, float sampleRate)
    {
        allPass.setCoefficients (std::min (frequencyHz, 0.45f * sampleRate), butterworthK, sampleRate);
        allPass.reset();
    }

    Pair process (Pair x) { return allPass.allPass (x); }
    void settle() { allPass.settle(); }
    bool resting() const { return allPass.resting(); }
};

// The same split of a stereo pair where only the mono low band is wanted. The
// low-pass pair is linear, so one pair on L + R gives lowL + lowR to float
// precision at half the cost. All its sections share one set of
// coefficients, so one four-lane section steps the high-pass of L and R and
// the low-pass of L + R together (lanes 0, 1 and 2), each lane with exactly
// the arithmetic of its own filter.
struct MonoLowSplit
{
    StereoSvf first, second;

    void prepare (float frequencyHz, float sampleRate)
    {
        const float f = std::min (frequencyHz, 0.45f * sampleRate);
        for (StereoSvf* s : { &first, &second })
        {
            s->setCoefficients (f, butterworthK, sampleRate);
            s->reset();
        }
    }

    void settle()
    {
        first.settle();
        second.settle();
    }

    bool resting() const { return first.resting() && second.resting(); }

    // lowSum is the low band of L + R, twice the mono low band.
    void split (float left, float right, float& lowSum, float& highL, float& highR)
    {
        splitWithPhase (left, right, lowSum, highL, highR);
    }

    // The same, the high bands as a pair (spare lanes zero).
    Pair split (float left, float right, float& lowSum)
    {
        const Pair out = sections (left, right);
        lowSum = out.v[2];
        return out.first();
    }

    // The split, and what CrossoverPhase gives the same pair: its all-pass
    // filter would step through exactly the states of the first high-pass
    // section (same coefficients, same input), so that section's band serves.
    Pair splitWithPhase (float left, float right, float& lowSum, float& highL, float& highR)
    {
        Pair firstBand;
        const Pair out = sections (left, right, &firstBand);
        highL = out.left();
        highR = out.right();
        lowSum = out.v[2];
        const Pair x (simd::Floats4 { left, right, left + right, 0.0f });
        const Pair phase = x - 2.0f * (first.k * firstBand);
        return phase.first(); // spare lanes back to zero
    }

private:
    // Both sections: high-passes of L and R in lanes 0 and 1, low-pass of
    // L + R in lane 2; the first section's band output on request.
    Pair sections (float left, float right, Pair* firstBand = nullptr)
    {
        const Pair x (simd::Floats4 { left, right, left + right, 0.0f });
        const auto a = first.process (x);
        if (firstBand != nullptr)
            *firstBand = a.band;
        // Lanes 0 and 1 go on with the high-pass output, lane 2 with the low.
        const auto b = second.process (Pair (__builtin_shufflevector (a.high.v, a.low.v, 0, 1, 6, 7)));
        return Pair (__builtin_shufflevector (b.high.v, b.low.v, 0, 1, 6, 7));
    }

public:
    // The bands of one sample: the high-passes of L and R and the low band of L + R.
    struct Bands
    {
        float highL, highR, lowSum;
    };

    class Pipeline;
};

// The split of a run of samples, with the arithmetic of splitWithPhase lane
// by lane. The second section takes the first's output of the same sample,
// so both sections step in one eight-lane value: the first on sample i, the
// second on sample i − 1. A run goes start (first sample), step (each further
// sample), finish; the dry pair of a sample comes with its own step, its
// bands one step later.
class MonoLowSplit::Pipeline
{
    using Lanes = simd::Floats8;
    using Half = simd::Floats4;

    MonoLowSplit& split;
    Lanes ic1, ic2, a1, a2, a3, k;
    Lanes x {}; // this sample's input, and the first section's output of the one before
    Half carry {}; // the first section's output, to go on in the second

    // One step of both sections; returns the first section's band.
    Half advance (float left, float right, Bands& before)
    {
        simd::join (x, Half { left, right, left + right, 0.0f }, carry);
        const Lanes u = x - ic2;
        const Lanes band = a1 * ic1 + a2 * u;
        const Lanes low = ic2 + a2 * ic1 + a3 * u;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        const Lanes high = x - k * band - low;
        before = { high[4], high[5], low[6] };
        // Lanes 0 and 1 go on with the high-pass output, lane 2 with the low.
        carry = __builtin_shufflevector (simd::lowHalf (high), simd::lowHalf (low), 0, 1, 6, 7);
        return simd::lowHalf (band);
    }

    Pair dry (Half band1) const
    {
        const Half phase = simd::lowHalf (x) - 2.0f * (simd::lowHalf (k) * band1);
        return Pair (phase[0], phase[1]);
    }

public:
    explicit Pipeline (MonoLowSplit& s) : split (s)
    {
        simd::join (ic1, s.first.ic1.v, s.second.ic1.v);
        simd::join (ic2, s.first.ic2.v, s.second.ic2.v);
        // Both sections have the same coefficients.
        simd::join (a1, s.first.a1.v, s.first.a1.v);
        simd::join (a2, s.first.a2.v, s.first.a2.v);
        simd::join (a3, s.first.a3.v, s.first.a3.v);
        simd::join (k, s.first.k.v, s.first.k.v);
    }

    // The first sample: the second section has nothing to take yet and keeps its states.
    Pair start (float left, float right)
    {
        const Lanes keep1 = ic1, keep2 = ic2;
        Bands none;
        const Half band1 = advance (left, right, none);
        simd::join (ic1, simd::lowHalf (ic1), simd::highHalf (keep1));
        simd::join (ic2, simd::lowHalf (ic2), simd::highHalf (keep2));
        return dry (band1);
    }

    // This sample's dry pair; `before` gets the bands of the sample before.
    Pair step (float left, float right, Bands& before) { return dry (advance (left, right, before)); }

    // The last sample's bands; the states go back to the split.
    Bands finish()
    {
        const Lanes keep1 = ic1, keep2 = ic2;
        Bands last;
        advance (0.0f, 0.0f, last);
        split.first.ic1 = Pair (simd::lowHalf (keep1));
        split.first.ic2 = Pair (simd::lowHalf (keep2));
        split.second.ic1 = Pair (simd::highHalf (ic1));
        split.second.ic2 = Pair (simd::highHalf (ic2));
        return last;
    }
};
} // namespace drv
