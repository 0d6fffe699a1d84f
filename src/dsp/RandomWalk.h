#pragma once
// A smoothly interpolated random walk: once per period a new xorshift value in
// [−1, 1), reached from the previous one along a raised-cosine glide. The
// value is a function of the phase and the two end points, so skip() moves
// the walk on without computing the glide and lands exactly where step()
// would.

#include "dsp/TurnSine.h"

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

    void reset (uint32_t seed, float initialPrevious, float initialTarget, float incrementPerSample)
    {
        state = seed;
        previous = initialPrevious;
        target = initialTarget;
        phase = 0.0f;
        increment = incrementPerSample;
    }

    float step()
    {
        advance();
        return value();
    }

    // n steps whose values are not wanted.
    void skip (int64_t n)
    {
        for (int64_t i = 0; i < n; ++i)
            advance();
    }

    float value() const { return valueAt (previous, target, phase); }

    // The glide's value from its end points and phase.
    static float valueAt (float previous, float target, float phase)
    {
        return previous + (target - previous) * (0.5f - 0.5f * cosHalfTurn (phase));
    }

private:
    void advance()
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
        }
    }
};
} // namespace drv
