#pragma once
// A drum-like stereo loop for the benchmarks: eight beats of kicks, ticks,
// clicks and a tone over quiet noise, as a host would hand it over.

#include "dsp/HitSignals.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace benchloop
{
struct HitLoop
{
    std::vector<float> left, right;

    HitLoop (double rate, double bpm)
    {
        const auto beatLength = static_cast<size_t> (rate * 60.0 / bpm);
        const size_t length = 8 * beatLength;
        left = hits::noise (rate, static_cast<int> (length), 5);
        for (auto& x : left)
            x *= 0.02f;
        const auto click = hits::click (rate, 4800);
        const auto tick = hits::tick (rate, 4800);
        const auto tone = hits::tone (rate, 12000);
        const auto add = [this, length] (const std::vector<float>& hit, size_t at, float gain) {
            for (size_t i = 0; i < hit.size() && at + i < length; ++i)
                left[at + i] += gain * hit[i];
        };
        for (size_t beat = 0; beat < 8; ++beat)
        {
            for (size_t i = 0; i < 4800; ++i)
                left[beat * beatLength + i] += 0.8f * std::sin (0.0065f * i) * std::exp (-static_cast<float> (i) / 2400.0f);
            add (tick, beat * beatLength + beatLength / 2, 0.5f);
            add (click, beat * beatLength + beatLength / 4 * 3, 0.4f);
        }
        add (tone, 7 * beatLength + beatLength / 4, 0.6f);
        right = left;
        for (size_t i = 0; i + 7 < length; ++i)
            right[i] = 0.8f * left[i] + 0.2f * left[i + 7];
    }
};
} // namespace benchloop
