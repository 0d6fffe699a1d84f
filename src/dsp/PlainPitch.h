#pragma once
// The pitch search (PitchSearch, HitBox.h) in its plain form: every lag in
// turn, each difference summed in one loop over the body. The search itself
// examines eight lags at a time, ahead of the body's arrival, through a
// kernel per instruction set; it must give exactly this answer.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace drv
{
// The pitch search's answer: periodicity and f0, or nothing when the search
// does not run.
struct PlainPitch
{
    bool found = false;
    float periodicity = 0.0f;
    float f0 = 0.0f;
};

inline PlainPitch plainPitch (const float* x, int32_t n, float sampleRate)
{
    double energy = 0.0;
    for (int32_t k = 0; k < n; ++k)
        energy += static_cast<double> (x[k]) * x[k];
    if (energy <= 0.0 || n < static_cast<int32_t> (0.019f * sampleRate))
        return {};
    const int32_t window = std::min (static_cast<int32_t> (0.12f * sampleRate), n);
    const int32_t maxLag = std::min (window / 2, static_cast<int32_t> (sampleRate / 60.0f));
    int32_t minLag = static_cast<int32_t> (sampleRate / 1200.0f);
    if (minLag < 3)
        minLag = 2;
    const int32_t w = std::min (window - maxLag, static_cast<int32_t> (0.03f * sampleRate));
    if (maxLag <= minLag + 2 || w < 32)
        return {};
    double running = 0.0, dipValue = 0.0, bestValue = std::numeric_limits<double>::max();
    bool dipping = false;
    int32_t dipLag = 0, bestLag = minLag;
    for (int32_t lag = 1; lag <= maxLag; ++lag)
    {
        double d = 0.0;
        for (int32_t j = 0; 2 * j <= w - 1; ++j)
        {
            const double diff = static_cast<double> (x[2 * j]) - x[2 * j + lag];
            d += diff * diff;
        }
        running += d;
        const double e = running > 0.0 ? d * lag / running : 1.0;
        if (lag < minLag)
            continue;
        if (dipping)
        {
            if (e >= dipValue)
                break;
            dipLag = lag;
            dipValue = e;
        }
        else if (e < 0.15)
        {
            dipping = true;
            dipLag = lag;
            dipValue = e;
        }
        if (e < bestValue)
        {
            bestValue = e;
            bestLag = lag;
        }
    }
    const double e = dipping ? dipValue : bestValue;
    return { true, static_cast<float> (std::clamp (1.0 - e, 0.0, 1.0)),
             sampleRate / static_cast<float> (dipping ? dipLag : bestLag) };
}
} // namespace drv
