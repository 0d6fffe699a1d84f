#include "dsp/Limiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace drv
{
void Limiter::prepare (double sampleRate)
{
    hold = 0.0f;
    holdCounter = 0;
    gain = 1.0f;
    downCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.0004 * sampleRate)));
    upCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
    holdDecay = static_cast<float> (std::exp (-1.0 / (0.004 * sampleRate)));
    std::fill (std::begin (ringL), std::end (ringL), 0.0f);
    std::fill (std::begin (ringR), std::end (ringR), 0.0f);
    ringIndex = 0;
}

void Limiter::step (float inL, float inR, float& outL, float& outR)
{
    const float peak = std::max (std::abs (inL), std::abs (inR));
    if (peak >= hold)
    {
        hold = peak;
        holdCounter = lookahead;
    }
    else
    {
        // The counter rests at 0 instead of running on: an hours-long decay
        // must not wrap it around and freeze the hold level.
        const int32_t before = holdCounter;
        if (holdCounter > 0)
            --holdCounter;
        if (before <= 1)
            hold *= holdDecay;
    }

    const float target = hold > ceiling ? ceiling / hold : 1.0f;
    gain += (target - gain) * (target < gain ? downCoef : upCoef);

    const float delayedL = ringL[ringIndex];
    const float delayedR = ringR[ringIndex];
    ringL[ringIndex] = inL;
    ringR[ringIndex] = inR;
    ringIndex = (ringIndex + 1) & (lookahead - 1);

    outL = std::clamp (gain * delayedL, -ceiling, ceiling);
    outR = std::clamp (gain * delayedR, -ceiling, ceiling);
}
} // namespace drv
