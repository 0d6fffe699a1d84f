#include "dsp/BreathFilter.h"

#include <cmath>

namespace drv
{
namespace
{
constexpr float lowPassDamping = 1.25f;
constexpr double twoPi = 6.283185307179586;
} // namespace

void BreathFilter::prepare (double sampleRate)
{
    rate = static_cast<float> (sampleRate);
    low.reset();
    high.reset();
    pending = {};
    // Open until the first refresh, so switching the breath on does not mute
    // the band for the 15 samples before its coefficients are first computed.
    setCutoffs (0.0f, 0.0f);
}

void BreathFilter::setCutoffs (float amount, float s)
{
    const float highHz = guardedCutoff (30.0f * std::exp2 (3.0f * amount * s), rate);
    const float lowHz = guardedCutoff (20000.0f * std::exp2 (-5.0f * amount * (1.0f - s)), rate);
    low.setCoefficients (lowHz, lowPassDamping, rate);
    high.setCoefficients (highHz, resonantK, rate);
}

float BreathFilter::breath (double ppqOut, int32_t phraseBars)
{
    const double beats = 4.0 * (phraseBars < 2 ? 1 : phraseBars);
    const double cycles = ppqOut / beats;
    const double phase = cycles - std::floor (cycles);
    return static_cast<float> (0.5 - 0.5 * std::cos (twoPi * phase));
}

void BreathFilter::step (float& left, float& right, float amount, double ppqOut, int32_t phraseBars)
{
    if (amount <= bypassAmount)
        return;

    // Only the low four bits of the count matter, so it wraps at 16.
    counter = (counter + 1) & 15;
    // Silence into zero states comes out as silence and leaves them at zero:
    // only the latest refresh is remembered, for the coefficients to be what
    // the full step would have left when sound returns.
    if (left == 0.0f && right == 0.0f && atRest())
    {
        if (counter == 0)
            pending = { true, amount, ppqOut, phraseBars };
        return;
    }
    if (pending.due)
    {
        setCutoffs (pending.amount, breath (pending.ppqOut, pending.phraseBars));
        pending.due = false;
    }
    if (counter == 0)
        setCutoffs (amount, breath (ppqOut, phraseBars));

    const Pair y = high.highPass (low.lowPass (Pair (left, right)));
    left = y.left();
    right = y.right();
}

void BreathFilter::process (float* left, float* right, const double* ppqOut, int n, float amount, int32_t phraseBars)
{
    if (amount <= bypassAmount)
        return;
    for (int i = 0; i < n; ++i)
        step (left[i], right[i], amount, ppqOut[i], phraseBars);
}
} // namespace drv
