#include "dsp/HitBox.h"

#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drv
{
namespace
{
struct Pitch
{
    bool found = false;
    float periodicity = 0.0f;
    float f0 = 0.0f;
};

// d(τ) for the lags first … first + count − 1 in one pass over the frame.
// Each lag keeps its own sum, added in the same order as a lag-by-lag loop,
// so every d(τ) is bit for bit the same; the lags' additions no longer wait
// on one another, and the compiler may pack neighbouring lags into one
// vector operation.
template <int count>
void differences (const float* x, int32_t w, int32_t first, double* d)
{
    double sums[count] {};
    for (int32_t j = 0; 2 * j <= w - 1; ++j)
    {
        const double a = x[2 * j];
        const float* b = x + 2 * j + first;
        for (int k = 0; k < count; ++k)
        {
            const double diff = a - b[k];
            sums[k] += diff * diff;
        }
    }
    std::copy (sums, sums + count, d);
}

// Normalised difference function on every second sample: the first dip below
// 0.15 followed to its bottom, else the deepest value from the shortest lag on.
Pitch searchPitch (const float* x, int32_t n, float sampleRate)
{
    const int32_t window = std::min (static_cast<int32_t> (0.12f * sampleRate), n);
    const int32_t maxLag = std::min (window / 2, static_cast<int32_t> (sampleRate / 60.0f));
    int32_t minLag = static_cast<int32_t> (sampleRate / 1200.0f);
    if (minLag < 3)
        minLag = 2;
    const int32_t w = std::min (window - maxLag, static_cast<int32_t> (0.03f * sampleRate));
    if (maxLag <= minLag + 2 || w < 32)
        return {};

    constexpr int batch = 8;
    double d[batch] {};
    double running = 0.0;
    bool dipping = false;
    int32_t dipLag = 0;
    double dipValue = 0.0;
    int32_t bestLag = minLag;
    double bestValue = std::numeric_limits<double>::max();
    for (int32_t lag = 1; lag <= maxLag; ++lag)
    {
        // A batch past a dip's bottom is wasted work, never a different answer.
        const int32_t slot = (lag - 1) % batch;
        if (slot == 0)
        {
            if (lag + batch - 1 <= maxLag)
                differences<batch> (x, w, lag, d);
            else
                for (int32_t k = 0; lag + k <= maxLag; ++k)
                    differences<1> (x, w, lag + k, d + k);
        }
        running += d[slot];
        const double e = running > 0.0 ? d[slot] * lag / running : 1.0;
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
    const int32_t lag = dipping ? dipLag : bestLag;
    const double e = dipping ? dipValue : bestValue;
    return { true, static_cast<float> (std::clamp (1.0 - e, 0.0, 1.0)), sampleRate / static_cast<float> (lag) };
}

BoxShape shapeOf (const float* x, int32_t n, float sampleRate)
{
    BoxShape shape (sampleRate);
    for (int32_t k = 0; k < n; ++k)
        shape.add (x[k]);
    return shape;
}

float peakOf (const float* x, int32_t from, int32_t to)
{
    float peak = 0.0f;
    for (int32_t k = from; k < to; ++k)
        peak = std::max (peak, std::abs (x[k]));
    return peak;
}

void addPitch (BoxFeatures& f, const float* x, int32_t n, float sampleRate)
{
    const int32_t body = pitchBodyLength (n, sampleRate);
    if (f.energy > 0.0 && body >= static_cast<int32_t> (0.019f * sampleRate))
    {
        const Pitch p = searchPitch (x + (n - body), body, sampleRate);
        f.pitched = p.found;
        f.periodicity = p.periodicity;
        f.f0 = p.f0;
    }
}
} // namespace

BoxShape::BoxShape (float sampleRate) : c4000 (frequencyCoefficient (4000.0, sampleRate)) {}

BoxFeatures BoxShape::finish (const float* x, int32_t n, float sampleRate) const
{
    BoxFeatures f;
    if (n < 9)
        return f;
    f.energy = energy;
    f.peakIndex = peakIndex;
    // Peaks are the same in any order, so the frame's parts are measured
    // only now that its length is known.
    const float latePeak = peakOf (x, n - n / 4, n);
    const float earlier = peakOf (x, 0, n - n / 3);
    const float lastThird = peakOf (x, n - n / 3, n);
    f.crossingRate = sampleRate * static_cast<float> (crossings) / static_cast<float> (n);
    if (f.energy > 0.0)
        f.brightness = static_cast<float> (high / f.energy);
    if (earlier > 0.0f)
        f.growth = lastThird / earlier;
    f.held = peak > 0.0f && latePeak >= 0.3f * peak;
    f.peak = peak;
    return f;
}

int32_t pitchBodyLength (int32_t n, float sampleRate)
{
    return std::min (n, static_cast<int32_t> (0.030f * sampleRate));
}

BoxFeatures measureBox (const float* x, int32_t n, float sampleRate)
{
    BoxFeatures f = shapeOf (x, n, sampleRate).finish (x, n, sampleRate);
    addPitch (f, x, n, sampleRate);
    return f;
}

HitBox boxOf (const float* x, int32_t n, float sampleRate, BoxFeatures* features)
{
    return boxOf (shapeOf (x, n, sampleRate), x, n, sampleRate, features);
}

HitBox boxOf (const BoxShape& shape, const float* x, int32_t n, float sampleRate, BoxFeatures* features)
{
    // Only the rules for held frames ask for the pitch.
    BoxFeatures f = shape.finish (x, n, sampleRate);
    if (f.held)
        addPitch (f, x, n, sampleRate);
    if (features != nullptr)
        *features = f;
    return classifyBox (f, sampleRate);
}

bool growsIntoVoice (const float* x, int32_t n, float framePeak, float sampleRate)
{
    // The level first: most hits fail it, and it costs one pass.
    if (! (peakOf (x, 0, n) >= 1.5f * framePeak) || framePeak <= 0.0f)
        return false;
    const BoxFeatures f = measureBox (x, n, sampleRate);
    return f.pitched && f.periodicity > 0.6f && f.f0 > 65.0f && f.f0 < 420.0f && f.brightness < 0.2f;
}

HitBox classifyBox (const BoxFeatures& f, float sampleRate)
{
    const float v = f.brightness;
    // Deep voices, and the search's slips an octave down, reach below 75 Hz.
    const bool voiceRange = f.pitched && f.f0 > 65.0f && f.f0 < 420.0f;
    const bool growing = f.growth >= 1.0f;
    const bool manyCrossings = f.crossingRate > 9000.0f;
    if (f.held)
    {
        if (f.pitched && f.periodicity > 0.82f)
            return voiceRange && growing && v > 0.005f && v < 0.3f ? boxVoice : boxTone;
        if (voiceRange && f.periodicity > 0.55f && growing && v < 0.35f)
            return boxVoice;
        if (v < 0.03f && f.crossingRate < 2000.0f)
            return boxTone;
        return v > 0.3f || manyCrossings ? boxTick : boxNoise;
    }
    if (v > 0.38f)
        return boxTick;
    // A knock peaks at once and is gone; a hat struck with it adds its
    // crossings, not its brightness, so the knock is still heard first.
    if (f.peakIndex < static_cast<int32_t> (0.004f * sampleRate))
        return boxClick;
    return v > 0.3f || manyCrossings ? boxTick : boxNoise;
}
} // namespace drv
