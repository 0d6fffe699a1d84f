#pragma once
// The breathing filter: a low-pass into a high-pass per channel that closes
// toward the phrase boundaries and opens in the middle of the phrase. The
// coefficients follow the output clock, refreshed every 16th active sample.

#include "dsp/Svf.h"
#include "dsp/simd/Isa.h"

#include <cstdint>

namespace drv
{
// The breathing filter's settings.
struct BreathSettings
{
    float amount = 0.0f;     // filter · motionWeight
    int32_t phraseBars = 4;
};

struct BreathFilter
{
    static constexpr float bypassAmount = 0.001f;

    // Zeroes the filter states; the pacing counter carries on. Picks the
    // block kernel for the instruction set.
    void prepare (double sampleRate, simd::Isa isa);

    void set (const BreathSettings& s) { settings = s; }
    // The settings leave the pair as it is.
    bool bypassed() const { return settings.amount <= bypassAmount; }

    // With the amount at or below bypassAmount the pair passes unchanged and
    // the states are left as they are. Coming out of that, the filter starts
    // from the sample it meets (engage), not from stale states.
    void step (float& left, float& right, double ppqOut);
    // n steps in place, sample i on the output clock ppqOut[i].
    void process (float* left, float* right, const double* ppqOut, int n);

    // The breath curve: 0 at the phrase boundary, 1 in its middle.
    static float breath (double ppqOut, int32_t phraseBars);

    // High-pass 30 · 2^(3 · amount · s) Hz, low-pass 20000 · 2^(−5 · amount · (1 − s)) Hz.
    void setCutoffs (float amount, float s);

    // Silence in gives silence out and only paces the refreshes.
    bool resting() const { return restWhenSilent && low.resting() && high.resting(); }

    // n silent samples at rest; ppqAt (i) is the output clock of sample i. The
    // latest refresh falling due among them is remembered, as step() would.
    template <typename PpqAt>
    void rest (int32_t n, PpqAt ppqAt)
    {
        if (bypassed())
            engaged = false;
        if (bypassed() || n <= 0)
            return;
        if (! engaged)
            engage (0.0f, 0.0f, ppqAt (0));
        const int32_t end = (counter + n) & 15;
        if (n - 1 - end >= 0)
            pending = { true, settings.amount, ppqAt (n - 1 - end), settings.phraseBars };
        counter = end;
    }

    // A refresh fell due while resting and waits for sound.
    bool owesRefresh() const { return pending.due; }

    // The two filters on one pair, in place.
    static void filter (StereoSvf& low, StereoSvf& high, float& left, float& right)
    {
        const Pair y = high.highPass (low.lowPass (Pair (left, right)));
        left = y.left();
        right = y.right();
    }

    // Once per block: filter states that are only residue become exact zeros.
    void settle()
    {
        low.settle();
        high.settle();
    }

    // The states as a steady pair (the low-pass passing it, the high-pass at
    // zero) and the cutoffs for this moment: a filter switched in mid-sound
    // starts where the sound is instead of jumping from zero or from what it
    // held when it was switched out.
    void engage (float left, float right, double ppqOut);

    StereoSvf low, high;
    int32_t counter = 0;
    float rate = 48000.0f;
    BreathSettings settings;
    bool restWhenSilent = true; // false: always the full step (the plain form)

    // n steps of a block, not bypassed.
    using Kernel = void (*) (BreathFilter&, float* left, float* right, const double* ppqOut, int n);
    simd::Picked<Kernel> kernel;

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
    // False after a bypassed step until the next one that filters. From
    // prepare on it is true: zero states are where a new filter starts.
    bool engaged = true;
};
} // namespace drv
