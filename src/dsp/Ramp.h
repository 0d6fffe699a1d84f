#pragma once
// A setting that automation moves once per block, glided instead of stepped:
// each new value is reached in a straight line over a fixed number of
// samples from wherever the glide stands. Held still, it is exactly the
// value set, so a constant setting gives the same bits as no glide at all.

#include <algorithm>
#include <cstdint>

namespace drv
{
struct Ramp
{
    float value = 0.0f;

    // The glide's length; the first value after this is taken at once.
    void prepare (int32_t samples)
    {
        length = std::max (samples, 1);
        left = 0;
        started = false;
    }

    // Per block, the setting's value.
    void setTarget (float newTarget)
    {
        if (! started)
        {
            value = target = newTarget;
            left = 0;
            started = true;
            return;
        }
        if (newTarget == target)
            return;
        target = newTarget;
        left = length;
        step = (target - value) / static_cast<float> (length);
    }

    bool moving() const { return left > 0; }

    // The value for the next sample.
    float next()
    {
        if (left > 0)
            value = --left == 0 ? target : value + step;
        return value;
    }

    // n samples on at once.
    void skip (int32_t n)
    {
        if (n >= left)
        {
            value = target;
            left = 0;
            return;
        }
        value += step * static_cast<float> (n);
        left -= n;
    }

private:
    float target = 0.0f;
    float step = 0.0f;
    int32_t length = 1;
    int32_t left = 0;
    bool started = false;
};
} // namespace drv
