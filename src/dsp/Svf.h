#pragma once
// Two-pole state-variable filter in the trapezoidal (zero-delay-feedback)
// form. Svf filters one channel; StereoSvf filters a Pair, both channels with
// the same coefficients and, lane by lane, exactly the same arithmetic.

#include "dsp/Pair.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace drv
{
// Damping factors (k = 1/Q) the stages use.
constexpr float butterworthK = 1.4142135f;
constexpr float resonantK = 1.4285715f; // 1 / 0.7

// A cutoff the stages may drive anywhere: exactly 10 Hz below 10 Hz,
// otherwise at most 0.45 of the sample rate so tan() stays well away from π/2.
inline float guardedCutoff (float hz, float sampleRate)
{
    if (hz < 10.0f)
        return 10.0f;
    return std::min (hz, 0.45f * sampleRate);
}

template <typename T>
struct SvfOf
{
    struct Outputs
    {
        T low, band, high;
    };

    T ic1 {}, ic2 {};
    T g {}, k = spread<T> (butterworthK), a1 {}, a2 {}, a3 {};

    void setCoefficients (float cutoffHz, float damping, float sampleRate)
    {
        const auto tanG = static_cast<float> (std::tan (3.14159265358979323846 * cutoffHz / sampleRate));
        const float one = 1.0f / (1.0f + tanG * (tanG + damping));
        const float two = tanG * one;
        g = spread<T> (tanG);
        k = spread<T> (damping);
        a1 = spread<T> (one);
        a2 = spread<T> (two);
        a3 = spread<T> (tanG * two);
    }

    void reset() { ic1 = ic2 = T {}; }

    // States that are only residue become exact zeros (Smoothing.h); with
    // both at zero, a zero input gives zero out and leaves them there.
    void settle()
    {
        ic1 = settled (ic1);
        ic2 = settled (ic2);
    }
    bool resting() const { return isZero (ic1) && isZero (ic2); }

    Outputs process (T x)
    {
        const T u = x - ic2;
        const T band = a1 * ic1 + a2 * u;
        const T low = ic2 + a2 * ic1 + a3 * u;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return { low, band, x - k * band - low };
    }

    T lowPass (T x) { return process (x).low; }
    T highPass (T x) { return process (x).high; }
    // low − k·band + high: unity magnitude, the phase of the filter.
    T allPass (T x) { return x - 2.0f * (k * process (x).band); }
};

using Svf = SvfOf<float>;
using StereoSvf = SvfOf<Pair>;

// A run of n pairs through a low-pass into a high-pass: out (i, y) gets
// high.highPass (low.lowPass (in (i))), bit for bit. The low-pass of sample
// i and the high-pass of sample i − 1 step as one filter on four lanes (a
// joined pair), each pair of lanes with its own filter's coefficients and
// state, so the two filters' chains of dependent operations overlap.
template <typename In, typename Out>
inline void lowIntoHigh (StereoSvf& low, StereoSvf& high, int n, In in, Out out)
{
    if (n <= 0)
        return;
    // Before the first high-pass there is a low-pass to feed it.
    Pair lowPassed = low.lowPass (in (0));
    StereoSvf both;
    both.ic1 = Pair::joined (low.ic1, high.ic1);
    both.ic2 = Pair::joined (low.ic2, high.ic2);
    both.k = Pair::joined (low.k, high.k);
    both.a1 = Pair::joined (low.a1, high.a1);
    both.a2 = Pair::joined (low.a2, high.a2);
    both.a3 = Pair::joined (low.a3, high.a3);
    simd::inFours (1, n, [&] (int i) {
        const auto y = both.process (Pair::joined (in (i), lowPassed));
        lowPassed = y.low;
        out (i - 1, y.high.second());
    });
    // The spare lanes of a pair's state stay zero.
    low.ic1 = both.ic1.first();
    low.ic2 = both.ic2.first();
    high.ic1 = both.ic1.second();
    high.ic2 = both.ic2.second();
    out (n - 1, high.highPass (lowPassed.first()));
}
} // namespace drv
