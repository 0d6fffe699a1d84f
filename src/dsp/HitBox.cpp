#include "dsp/HitBox.h"

#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drv
{
namespace
{
// d(τ) for the lags first … first + count − 1 in one pass over the frame.
// Each lag keeps its own sum, added in the same order as a lag-by-lag loop,
// so every d(τ) is bit for bit the same; the lags' additions no longer wait
// on one another, and neighbouring lags share one vector operation.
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

void eightDifferences (const float* x, int32_t w, int32_t first, double* d)
{
    differences<8> (x, w, first, d);
}
} // namespace

// Compiled without GCC's predictive commoning (see DravelPure.cmake).
DRAVEL_KERNELS (lagDifferences, eightDifferences, (const float* x, int32_t w, int32_t first, double* d),
                (x, w, first, d))

PitchSearch::PitchSearch (int32_t n, float sampleRate, simd::Isa isa)
    : eight (lagDifferences.pick (isa)), rate (sampleRate), bodyLength (n), lags (n, sampleRate), done (! lags.usable),
      dip (lags.minLag)
{
    static_assert (batch == 8, "the kernels examine eight lags at a time");
}

int32_t PitchSearch::needs() const
{
    // A batch reads up to x[2j + its last lag] for the largest 2j < w.
    const int32_t last = std::min (lag + batch - 1, lags.maxLag);
    return done ? 0 : 2 * ((lags.w - 1) / 2) + last + 1;
}

void PitchSearch::advance (const float* x, int32_t available, int32_t most)
{
    if (done)
        return;
    const int32_t from = lag;
    for (; lag <= lags.maxLag; ++lag)
    {
        // A batch past a dip's bottom is wasted work, never a different answer.
        const int32_t slot = (lag - 1) % batch;
        if (slot == 0)
        {
            if (needs() > available || lag - from >= most)
                return;
            if (lag + batch - 1 <= lags.maxLag)
                eight.run (x, lags.w, lag, d);
            else
                for (int32_t k = 0; lag + k <= lags.maxLag; ++k)
                    differences<1> (x, lags.w, lag + k, d + k);
        }
        if (! dip.take (lag, d[slot]))
            break;
    }
    done = true;
}

float PitchSearch::periodicity() const
{
    return lags.usable ? dip.periodicity() : 0.0f;
}

float PitchSearch::f0() const
{
    return lags.usable ? rate / static_cast<float> (dip.lag()) : 0.0f;
}

namespace
{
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

// The search is taken on from `ahead` when it ran over this body, else run
// here over the whole of it.
void addPitch (BoxFeatures& f, const float* x, int32_t n, float sampleRate, simd::Isa isa, PitchSearch* ahead)
{
    const int32_t body = pitchBodyLength (n, sampleRate);
    if (f.energy > 0.0 && body >= static_cast<int32_t> (0.019f * sampleRate))
    {
        const bool taken = ahead != nullptr && ahead->length() == body;
        PitchSearch here = taken ? PitchSearch() : PitchSearch (body, sampleRate, isa);
        PitchSearch& search = taken ? *ahead : here;
        search.advance (x + (n - body), body);
        f.pitched = search.found();
        f.periodicity = search.periodicity();
        f.f0 = search.f0();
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

BoxFeatures measureBox (const float* x, int32_t n, float sampleRate, simd::Isa isa)
{
    BoxFeatures f = shapeOf (x, n, sampleRate).finish (x, n, sampleRate);
    addPitch (f, x, n, sampleRate, isa, nullptr);
    return f;
}

HitBox boxOf (const float* x, int32_t n, float sampleRate, simd::Isa isa, BoxFeatures* features)
{
    return boxOf (shapeOf (x, n, sampleRate), x, n, sampleRate, isa, features);
}

HitBox boxOf (const BoxShape& shape, const float* x, int32_t n, float sampleRate, simd::Isa isa,
              BoxFeatures* features, PitchSearch* ahead)
{
    // Only the rules for held frames ask for the pitch.
    BoxFeatures f = shape.finish (x, n, sampleRate);
    if (f.held)
        addPitch (f, x, n, sampleRate, isa, ahead);
    if (features != nullptr)
        *features = f;
    return classifyBox (f, sampleRate);
}

bool growsIntoVoice (const float* x, int32_t n, float framePeak, float sampleRate, simd::Isa isa)
{
    // The level first: most hits fail it, and it costs one pass.
    if (! (peakOf (x, 0, n) >= 1.5f * framePeak) || framePeak <= 0.0f)
        return false;
    const BoxFeatures f = measureBox (x, n, sampleRate, isa);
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
