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
// coefficients: on SSE targets one four-lane section steps the high-pass of
// L and R and the low-pass of L + R together (lanes 0, 1 and 2), each lane
// with exactly the arithmetic of its own filter; elsewhere they are stepped
// apart.
struct MonoLowSplit
{
#if DRAVEL_PAIR_SSE
    StereoSvf first, second;
#else
    Svf lowA, lowB;
    StereoSvf highA, highB;
#endif

    void prepare (float frequencyHz, float sampleRate)
    {
        const float f = std::min (frequencyHz, 0.45f * sampleRate);
        forEach ([f, sampleRate] (auto& s) {
            s.setCoefficients (f, butterworthK, sampleRate);
            s.reset();
        });
    }

    void settle()
    {
        forEach ([] (auto& s) { s.settle(); });
    }

    bool resting() const
    {
#if DRAVEL_PAIR_SSE
        return first.resting() && second.resting();
#else
        return lowA.resting() && lowB.resting() && highA.resting() && highB.resting();
#endif
    }

    // lowSum is the low band of L + R, twice the mono low band.
    void split (float left, float right, float& lowSum, float& highL, float& highR)
    {
        splitWithPhase (left, right, lowSum, highL, highR);
    }

    // The same, the high bands as a pair (spare lanes zero).
    Pair split (float left, float right, float& lowSum)
    {
#if DRAVEL_PAIR_SSE
        const Pair out = sections (left, right);
        lowSum = _mm_cvtss_f32 (_mm_movehl_ps (out.v, out.v));
        return Pair (_mm_movelh_ps (out.v, _mm_setzero_ps()));
#else
        float highL, highR;
        splitWithPhase (left, right, lowSum, highL, highR);
        return Pair (highL, highR);
#endif
    }

    // The split, and what CrossoverPhase gives the same pair: its all-pass
    // filter would step through exactly the states of the first high-pass
    // section (same coefficients, same input), so that section's band serves.
    Pair splitWithPhase (float left, float right, float& lowSum, float& highL, float& highR)
    {
#if DRAVEL_PAIR_SSE
        Pair firstBand;
        const Pair out = sections (left, right, &firstBand);
        highL = out.left();
        highR = out.right();
        lowSum = _mm_cvtss_f32 (_mm_movehl_ps (out.v, out.v));
        const Pair x (_mm_setr_ps (left, right, left + right, 0.0f));
        const Pair phase = x - 2.0f * (first.k * firstBand);
        return Pair (_mm_movelh_ps (phase.v, _mm_setzero_ps())); // spare lanes back to zero
#else
        lowSum = lowB.lowPass (lowA.lowPass (left + right));
        const Pair x (left, right);
        const auto a = highA.process (x);
        const Pair high = highB.highPass (a.high);
        highL = high.left();
        highR = high.right();
        return x - 2.0f * (highA.k * a.band);
#endif
    }

private:
#if DRAVEL_PAIR_SSE
    // Both sections: high-passes of L and R in lanes 0 and 1, low-pass of
    // L + R in lane 2; the first section's band output on request.
    Pair sections (float left, float right, Pair* firstBand = nullptr)
    {
        const Pair x (_mm_setr_ps (left, right, left + right, 0.0f));
        const auto a = first.process (x);
        if (firstBand != nullptr)
            *firstBand = a.band;
        // Lanes 0 and 1 go on with the high-pass output, lane 2 with the low.
        const auto b = second.process (Pair (_mm_shuffle_ps (a.high.v, a.low.v, _MM_SHUFFLE (3, 2, 1, 0))));
        return Pair (_mm_shuffle_ps (b.high.v, b.low.v, _MM_SHUFFLE (3, 2, 1, 0)));
    }
#endif

public:
    // The bands of one sample: the high-passes of L and R and the low band of L + R.
    struct Bands
    {
        float highL, highR, lowSum;
    };

    class Pipeline;

private:
    template <typename Fn>
    void forEach (Fn fn)
    {
#if DRAVEL_PAIR_SSE
        fn (first);
        fn (second);
#else
        fn (lowA);
        fn (lowB);
        fn (highA);
        fn (highB);
#endif
    }
};

// The split of a run of samples, with the arithmetic of splitWithPhase lane
// by lane. The second section takes the first's output of the same sample,
// so where the compiler has eight-lane vectors both sections step in one:
// the first on sample i, the second on sample i − 1. A run goes
// start (first sample), step (each further sample), finish; the dry pair of a
// sample comes with its own step, its bands one step later.
#if DRAVEL_PAIR_SSE && defined(__GNUC__)
class MonoLowSplit::Pipeline
{
    using Lanes = float __attribute__ ((vector_size (32)));
    using Half = float __attribute__ ((vector_size (16)));

    MonoLowSplit& split;
    Lanes ic1, ic2, a1, a2, a3, k;
    Lanes x {}; // this sample's input, and the first section's output of the one before
    Half carry {}; // the first section's output, to go on in the second

    // Eight-lane values go by reference: by value they would be passed
    // differently with and without AVX.
    static void join (Lanes& to, Half low, Half high) { to = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
    static Half lower (const Lanes& v) { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
    static Half upper (const Lanes& v) { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

    // One step of both sections; returns the first section's band.
    Half advance (float left, float right, Bands& before)
    {
        join (x, Half { left, right, left + right, 0.0f }, carry);
        const Lanes u = x - ic2;
        const Lanes band = a1 * ic1 + a2 * u;
        const Lanes low = ic2 + a2 * ic1 + a3 * u;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        const Lanes high = x - k * band - low;
        before = { high[4], high[5], low[6] };
        // Lanes 0 and 1 go on with the high-pass output, lane 2 with the low.
        carry = __builtin_shufflevector (lower (high), lower (low), 0, 1, 6, 7);
        return lower (band);
    }

    Pair dry (Half band1) const
    {
        const Half phase = lower (x) - 2.0f * (lower (k) * band1);
        return Pair (phase[0], phase[1]);
    }

public:
    explicit Pipeline (MonoLowSplit& s) : split (s)
    {
        join (ic1, s.first.ic1.v, s.second.ic1.v);
        join (ic2, s.first.ic2.v, s.second.ic2.v);
        // Both sections have the same coefficients.
        join (a1, s.first.a1.v, s.first.a1.v);
        join (a2, s.first.a2.v, s.first.a2.v);
        join (a3, s.first.a3.v, s.first.a3.v);
        join (k, s.first.k.v, s.first.k.v);
    }

    // The first sample: the second section has nothing to take yet and keeps its states.
    Pair start (float left, float right)
    {
        const Lanes keep1 = ic1, keep2 = ic2;
        Bands none;
        const Half band1 = advance (left, right, none);
        join (ic1, lower (ic1), upper (keep1));
        join (ic2, lower (ic2), upper (keep2));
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
        split.first.ic1 = Pair (lower (keep1));
        split.first.ic2 = Pair (lower (keep2));
        split.second.ic1 = Pair (upper (ic1));
        split.second.ic2 = Pair (upper (ic2));
        return last;
    }
};
#else
class MonoLowSplit::Pipeline
{
    MonoLowSplit& split;
    Bands held {};

    Pair next (float left, float right)
    {
        return split.splitWithPhase (left, right, held.lowSum, held.highL, held.highR);
    }

public:
    explicit Pipeline (MonoLowSplit& s) : split (s) {}
    Pair start (float left, float right) { return next (left, right); }
    Pair step (float left, float right, Bands& before)
    {
        before = held;
        return next (left, right);
    }
    Bands finish() { return held; }
};
#endif
} // namespace drv
