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
} // namespace drv
