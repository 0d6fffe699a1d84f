#pragma once
// The 64-sample look-ahead limiter behind the floor guarantee: no sample leaves
// it above `ceiling` in magnitude. The gain computed from a frame's peak reaches
// that frame when it leaves the ring 64 samples later; the peak is held for the
// whole window before it decays, and a final clamp catches what the smoothed
// gain has not yet pulled down.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drv
{
struct Limiter
{
    static constexpr float ceiling = 0.96605086f; // -0.3 dBFS
    static constexpr int32_t lookahead = 64;

    void prepare (double sampleRate);

    // One frame in, the frame of 64 samples ago out, gained and clamped.
    void step (float inL, float inR, float& outL, float& outR)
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

    float hold = 0.0f;
    int32_t holdCounter = 0;
    float gain = 1.0f;
    float downCoef = 0.0f;
    float upCoef = 0.0f;
    float holdDecay = 0.0f;
    float ringL[lookahead] {};
    float ringR[lookahead] {};
    int32_t ringIndex = 0;
};
} // namespace drv
