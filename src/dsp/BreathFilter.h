#pragma once
// The breathing filter: a low-pass into a high-pass per channel that closes
// toward the phrase boundaries and opens in the middle of the phrase. The
// coefficients follow the output clock, refreshed every 16th active sample.

#include "dsp/Svf.h"

#include <cstdint>

namespace drv
{
struct BreathFilter
{
    static constexpr float bypassAmount = 0.001f;

    // Zeroes the filter states; the pacing counter carries on.
    void prepare (double sampleRate);

    // amount = filter · motionWeight; at or below bypassAmount the pair passes
    // unchanged and the states are left as they are.
    void step (float& left, float& right, float amount, double ppqOut, int32_t phraseBars);

    // The breath curve: 0 at the phrase boundary, 1 in its middle.
    static float breath (double ppqOut, int32_t phraseBars);

    // High-pass 30 · 2^(3 · amount · s) Hz, low-pass 20000 · 2^(−5 · amount · (1 − s)) Hz.
    void setCutoffs (float amount, float s);

    // Once per block: filter states that are only residue become exact zeros.
    void settle()
    {
        low.settle();
        high.settle();
    }

    StereoSvf low, high;
    int32_t counter = 0;
    float rate = 48000.0f;
    bool restWhenSilent = true; // false: always the full step (the plain form)

private:
    // A refresh that fell due while resting, made when sound returns.
    struct Refresh
    {
        bool due = false;
        float amount = 0.0f;
        double ppqOut = 0.0;
        int32_t phraseBars = 0;
    };
    Refresh pending;
};
} // namespace drv
