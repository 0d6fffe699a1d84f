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
    bool atRest() const { return allPass.atRest(); }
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

    bool atRest() const
    {
#if DRAVEL_PAIR_SSE
        return first.atRest() && second.atRest();
#else
        return lowA.atRest() && lowB.atRest() && highA.atRest() && highB.atRest();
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
} // namespace drv
