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
// precision at half the cost; the high bands are stepped as one Pair.
struct MonoLowSplit
{
    Svf lowA, lowB;
    StereoSvf highA, highB;

    void prepare (float frequencyHz, float sampleRate)
    {
        const float f = std::min (frequencyHz, 0.45f * sampleRate);
        for (Svf* s : { &lowA, &lowB })
        {
            s->setCoefficients (f, butterworthK, sampleRate);
            s->reset();
        }
        for (StereoSvf* s : { &highA, &highB })
        {
            s->setCoefficients (f, butterworthK, sampleRate);
            s->reset();
        }
    }

    void settle()
    {
        for (Svf* s : { &lowA, &lowB })
            s->settle();
        highA.settle();
        highB.settle();
    }
    bool atRest() const { return lowA.atRest() && lowB.atRest() && highA.atRest() && highB.atRest(); }

    // lowSum is the low band of L + R, twice the mono low band.
    void split (float left, float right, float& lowSum, float& highL, float& highR)
    {
        lowSum = lowB.lowPass (lowA.lowPass (left + right));
        const Pair high = highB.highPass (highA.highPass (Pair (left, right)));
        highL = high.left();
        highR = high.right();
    }
};
} // namespace drv
