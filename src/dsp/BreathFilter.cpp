#include "dsp/BreathFilter.h"

#include <algorithm>
#include <cmath>

namespace drv
{
namespace
{
constexpr float lowPassDamping = 1.25f;
constexpr double twoPi = 6.283185307179586;

// Steps that neither refresh the coefficients nor owe a refresh: silence
// into states at rest passes, everything else is filtered.
[[gnu::always_inline]] inline void filterRun (BreathFilter& f, float* left, float* right, int n)
{
    f.counter += n;
    if (! anySilentFrame (left, right, n))
    {
        lowIntoHigh (
            f.low, f.high, n, [left, right] (int i) { return Pair (left[i], right[i]); },
            [left, right] (int i, Pair y)
            {
                left[i] = y.left();
                right[i] = y.right();
            });
        return;
    }
    for (int i = 0; i < n; ++i)
        if (! (left[i] == 0.0f && right[i] == 0.0f && f.resting()))
            BreathFilter::filter (f.low, f.high, left[i], right[i]);
}

// A block's steps on a copy of the filter, whose states and coefficients stay
// in registers through the runs between refreshes.
void breathe (BreathFilter& filter, float* left, float* right, const double* ppqOut, int n)
{
    BreathFilter local = filter;
    for (int i = 0; i < n;)
    {
        // The count is below 16; a step that brings it to 16 (0) refreshes.
        const int run = local.owesRefresh() ? 0 : std::min (n - i, 15 - local.counter);
        if (run > 0)
        {
            filterRun (local, left + i, right + i, run);
            i += run;
            continue;
        }
        local.step (left[i], right[i], ppqOut[i]);
        ++i;
    }
    filter = local;
}
} // namespace

DRAVEL_KERNELS (breathKernels, breathe,
                (BreathFilter & filter, float* left, float* right, const double* ppqOut, int n),
                (filter, left, right, ppqOut, n))

void BreathFilter::prepare (double sampleRate, simd::Isa isa)
{
    rate = static_cast<float> (sampleRate);
    kernel = breathKernels.pick (isa);
    low.reset();
    high.reset();
    pending = {};
    engaged = true;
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

void BreathFilter::engage (float left, float right, double ppqOut)
{
    low.ic1 = Pair (0.0f, 0.0f);
    low.ic2 = Pair (left, right);
    high.reset();
    pending = {};
    setCutoffs (settings.amount, breath (ppqOut, settings.phraseBars));
    engaged = true;
}

void BreathFilter::step (float& left, float& right, double ppqOut)
{
    if (bypassed())
    {
        engaged = false;
        return;
    }
    if (! engaged)
        engage (left, right, ppqOut);
    const auto [amount, phraseBars] = settings;

    // Only the low four bits of the count matter, so it wraps at 16.
    counter = (counter + 1) & 15;
    // Silence into zero states comes out as silence and leaves them at zero:
    // only the latest refresh is remembered, for the coefficients to be what
    // the full step would have left when sound returns.
    if (left == 0.0f && right == 0.0f && resting())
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

    filter (low, high, left, right);
}

void BreathFilter::process (float* left, float* right, const double* ppqOut, int n)
{
    if (bypassed())
    {
        engaged = false;
        return;
    }
    if (! engaged && n > 0)
        engage (left[0], right[0], ppqOut[0]);
    kernel.run (*this, left, right, ppqOut, n);
}
} // namespace drv
