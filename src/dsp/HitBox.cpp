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
    f.length = n;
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
    f.tail = latePeak;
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

bool growsIntoVoice (const float* x, int32_t n, float frameTail, float sampleRate, simd::Isa isa, float* scratch)
{
    // The level first: most hits fail it, and it costs one pass.
    const float peak = peakOf (x, 0, n);
    if (! (peak >= 0.97f * frameTail) || frameTail <= 0.0f)
        return false;
    // A vowel that begins within the body is loudest at its end: searched
    // forward, its start is compared with louder periods and shows none.
    const int32_t body = pitchBodyLength (n, sampleRate);
    std::reverse_copy (x + (n - body), x + n, scratch);
    const BoxFeatures f = measureBox (scratch, body, sampleRate, isa);
    if (! (f.pitched && f.f0 > 65.0f && f.f0 < 420.0f))
        return false;
    if (peak >= 1.5f * frameTail)
        return f.periodicity > 0.6f && f.brightness < 0.2f;
    return f.periodicity > 0.95f && f.brightness < 0.03f;
}

BodyTone::BodyTone (float frameRate)
    : rate (frameRate), cosTable (size / 2), sinTable (size / 2), re (size), im (size), logPower { std::vector<float> (size / 2), std::vector<float> (size / 2) }
{
    constexpr double twoPi = 6.283185307179586;
    for (int32_t k = 0; k < size / 2; ++k)
    {
        cosTable[static_cast<size_t> (k)] = static_cast<float> (std::cos (twoPi * k / size));
        sinTable[static_cast<size_t> (k)] = static_cast<float> (-std::sin (twoPi * k / size));
    }
    binFrom = std::max (1, static_cast<int32_t> (std::ceil (140.0f * size / frameRate)));
    binTo = std::min (size / 2, static_cast<int32_t> (4000.0f * size / frameRate));
}

void BodyTone::powerSpectrum (const float* x, int32_t n)
{
    constexpr double twoPi = 6.283185307179586;
    for (int32_t k = 0; k < size; ++k)
    {
        const float w = k < n ? static_cast<float> (0.5 - 0.5 * std::cos (twoPi * (k + 0.5) / n)) : 0.0f;
        re[static_cast<size_t> (k)] = k < n ? w * x[k] : 0.0f;
        im[static_cast<size_t> (k)] = 0.0f;
    }
    // An iterative radix-2 transform: bit-reversed order, then the butterflies.
    for (int32_t i = 1, j = 0; i < size; ++i)
    {
        int32_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap (re[static_cast<size_t> (i)], re[static_cast<size_t> (j)]);
            std::swap (im[static_cast<size_t> (i)], im[static_cast<size_t> (j)]);
        }
    }
    for (int32_t length = 2; length <= size; length <<= 1)
    {
        const int32_t step = size / length;
        for (int32_t start = 0; start < size; start += length)
            for (int32_t k = 0; k < length / 2; ++k)
            {
                const auto a = static_cast<size_t> (start + k), b = a + static_cast<size_t> (length / 2);
                const float c = cosTable[static_cast<size_t> (k * step)], s = sinTable[static_cast<size_t> (k * step)];
                const float tr = re[b] * c - im[b] * s, ti = re[b] * s + im[b] * c;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
    for (int32_t k = binFrom; k < binTo; ++k)
    {
        const auto i = static_cast<size_t> (k);
        re[i] = re[i] * re[i] + im[i] * im[i];
    }
}

namespace
{
double correlation (const float* a, const float* b, int32_t from, int32_t to)
{
    double ma = 0.0, mb = 0.0;
    for (int32_t k = from; k < to; ++k)
    {
        ma += a[k];
        mb += b[k];
    }
    ma /= to - from;
    mb /= to - from;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int32_t k = from; k < to; ++k)
    {
        ab += (a[k] - ma) * (b[k] - mb);
        aa += (a[k] - ma) * (a[k] - ma);
        bb += (b[k] - mb) * (b[k] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}
} // namespace

bool BodyTone::holds (const float* x, int32_t n, float framePeak, double powerBefore)
{
    const int32_t half = n / 2;
    if (half < static_cast<int32_t> (0.008f * rate) || binTo - binFrom < 8 || framePeak <= 0.0f)
        return false;
    double e[2] {}, high = 0.0;
    float lp = 0.0f;
    const float c2000 = frequencyCoefficient (2000.0, rate);
    for (int32_t k = 0; k < 2 * half; ++k)
    {
        e[k / half] += static_cast<double> (x[k]) * x[k];
        lp += (x[k] - lp) * c2000;
        high += static_cast<double> (x[k] - lp) * (x[k] - lp);
    }
    const double energy = e[0] + e[1];
    if (! (energy > 0.0) || energy / (2 * half) < 2.0 * powerBefore || e[1] < 0.45 * e[0] || high >= 0.4 * energy
        || peakOf (x, 0, 2 * half) < 0.4f * framePeak)
        return false;
    const int32_t length = std::min (half, size);
    double moment = 0.0, total = 0.0;
    for (int h = 0; h < 2; ++h)
    {
        powerSpectrum (x + h * half, length);
        float mean = 0.0f;
        for (int32_t k = binFrom; k < binTo; ++k)
            mean += re[static_cast<size_t> (k)];
        mean /= static_cast<float> (binTo - binFrom);
        // A floor 60 dB under the mean keeps a window's nulls from weighing.
        const float floor = 1.0e-6f * mean + std::numeric_limits<float>::min();
        for (int32_t k = binFrom; k < binTo; ++k)
        {
            const float p = re[static_cast<size_t> (k)];
            logPower[h][static_cast<size_t> (k)] = std::log (p + floor);
            moment += static_cast<double> (p) * k;
            total += p;
        }
    }
    if (! (total > 0.0) || moment / total * rate / size < 200.0)
        return false;
    // The halves' log spectra correlate through their shape, and through
    // their fine structure once the shape (a mean over ±5 bins) is taken out.
    for (int h = 0; h < 2; ++h)
    {
        std::vector<float>& fine = h == 0 ? re : im;
        for (int32_t k = binFrom; k < binTo; ++k)
        {
            const int32_t from = std::max (binFrom, k - 5), to = std::min (binTo, k + 6);
            float sum = 0.0f;
            for (int32_t j = from; j < to; ++j)
                sum += logPower[h][static_cast<size_t> (j)];
            fine[static_cast<size_t> (k)] = logPower[h][static_cast<size_t> (k)] - sum / static_cast<float> (to - from);
        }
    }
    return correlation (logPower[0].data(), logPower[1].data(), binFrom, binTo) >= 0.55
           && correlation (re.data(), im.data(), binFrom, binTo) >= 0.12;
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
        if (voiceRange && f.periodicity > 0.55f && f.growth >= 1.05f && 4 * f.peakIndex >= 3 * f.length && v < 0.35f)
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
