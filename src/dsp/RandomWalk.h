#pragma once
// A smoothly interpolated random walk: once per period a new xorshift value in
// [−1, 1), reached from the previous one along a raised-cosine glide.

#include <cmath>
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
        return previous + (target - previous) * (0.5f - 0.5f * std::cos (3.14159265f * phase));
    }
};
} // namespace drv
