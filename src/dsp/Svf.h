#pragma once
// Two-pole state-variable filter in the trapezoidal (zero-delay-feedback)
// form. One record per channel; stereo filters give both records the same
// coefficients.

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

struct Svf
{
    struct Outputs
    {
        float low, band, high;
    };

    float ic1 = 0.0f, ic2 = 0.0f;
    float g = 0.0f, k = butterworthK, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;

    void setCoefficients (float cutoffHz, float damping, float sampleRate)
    {
        g = static_cast<float> (std::tan (3.14159265358979323846 * cutoffHz / sampleRate));
        k = damping;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    void reset() { ic1 = ic2 = 0.0f; }

    // The other channel's coefficients, without computing them again.
    void takeCoefficients (const Svf& other)
    {
        g = other.g;
        k = other.k;
        a1 = other.a1;
        a2 = other.a2;
        a3 = other.a3;
    }

    Outputs process (float x)
    {
        const float u = x - ic2;
        const float band = a1 * ic1 + a2 * u;
        const float low = ic2 + a2 * ic1 + a3 * u;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return { low, band, x - k * band - low };
    }

    float lowPass (float x) { return process (x).low; }
    float highPass (float x) { return process (x).high; }
};
} // namespace drv
