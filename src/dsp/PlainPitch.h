#pragma once
// The pitch search (PitchSearch, HitBox.h) in its plain form: every lag in
// turn, each difference summed in one loop over the body. The search itself
// examines eight lags at a time, ahead of the body's arrival, through a
// kernel per instruction set; it must give exactly this answer. Both choose
// the lag with the one PitchDip.

#include "dsp/HitBox.h"

#include <cstdint>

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
    const PitchLags lags (n, sampleRate);
    if (! lags.usable)
        return {};
    PitchDip dip (lags.minLag);
    for (int32_t lag = 1; lag <= lags.maxLag; ++lag)
    {
        double d = 0.0;
        for (int32_t j = 0; 2 * j <= lags.w - 1; ++j)
        {
            const double diff = static_cast<double> (x[2 * j]) - x[2 * j + lag];
            d += diff * diff;
        }
        if (! dip.take (lag, d))
            break;
    }
    return { true, dip.periodicity(), sampleRate / static_cast<float> (dip.lag()) };
}
} // namespace drv
