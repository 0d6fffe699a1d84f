#pragma once
// A smoothly interpolated random walk: once per period a new xorshift value in
// [−1, 1), reached from the previous one along a raised-cosine glide. The
// glide's cos(π · phase) comes from a rotor, restarted at every new value.

#include "dsp/PhaseRotor.h"

#include <cstdint>

namespace drv
{
struct RandomWalk
{
    uint32_t state = 1;
    float previous = 0.0f;
    float target = 0.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    PhaseRotor glide;

    void reset (uint32_t seed, float initialPrevious, float initialTarget, float incrementPerSample)
    {
        state = seed;
        previous = initialPrevious;
        target = initialTarget;
        phase = 0.0f;
        increment = incrementPerSample;
        glide.restart (phase);
    }

    float step()
    {
        phase += increment;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            previous = target;
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            target = static_cast<float> (state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
            glide.restart (phase);
        }
        else
        {
            glide.advanceTo (phase);
        }
        return previous + (target - previous) * (0.5f - 0.5f * static_cast<float> (glide.cosine));
    }
};
} // namespace drv
