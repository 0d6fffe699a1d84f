#pragma once
// Generated drum-like hits with known boxes, for the hit-analysis tests and
// the benchmark. Each returns `length` samples with the hit starting at 0.

#include "dsp/Params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace hits
{
constexpr double twoPi = 6.283185307179586;

// A dull knock: a 1 kHz burst gone within a few milliseconds.
inline std::vector<float> click (double sr, int length)
{
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        x[static_cast<size_t> (i)] = static_cast<float> (0.8 * std::sin (twoPi * 1000.0 * t) * std::exp (-t / 0.0015));
    }
    return x;
}

// A bright, noisy tick: white noise decaying in 4 ms.
inline std::vector<float> tick (double sr, int length, uint32_t seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (0.6 * u (rng) * std::exp (-i / sr / 0.004));
    return x;
}

// A pitched tone: a decaying 220 Hz note with three harmonics.
inline std::vector<float> tone (double sr, int length, double f0 = 220.0)
{
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        const double note = std::sin (twoPi * f0 * t) + 0.5 * std::sin (twoPi * 2.0 * f0 * t)
                            + 0.25 * std::sin (twoPi * 3.0 * f0 * t);
        x[static_cast<size_t> (i)] = static_cast<float> (0.4 * note * std::min (1.0, t / 0.001) * std::exp (-t / 0.25));
    }
    return x;
}

// Shared sustain envelope of the longer hits: 3 ms rise, 150 ms hold, 20 ms fall.
inline double sustain (double t)
{
    return std::min ({ 1.0, t / 0.003, std::max (0.0, (0.17 - t) / 0.02) });
}

// Two-pole low-passed white noise (cascaded one-poles at `hz`), at the same
// level at every sample rate.
inline std::vector<float> darkNoise (double sr, int length, double hz, uint32_t seed)
{
    const double level = std::sqrt (sr / 48000.0);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    const double c = 1.0 - std::exp (-twoPi * hz / sr);
    double a = 0.0, b = 0.0;
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        a += (u (rng) - a) * c;
        b += (a - b) * c;
        x[static_cast<size_t> (i)] = static_cast<float> (level * b);
    }
    return x;
}

// A voiced, rough vowel at 200 Hz: harmonics shaped by two formants (600 and
// 1100 Hz), every period 2 % longer or shorter at random, plus dark breath.
// Its onset reaches half its level in 3 ms and the vowel opens to full level
// over 40 ms, as a sung or spoken syllable does.
inline std::vector<float> voice (double sr, int length, double f0 = 200.0)
{
    const auto breath = darkNoise (sr, length, 1500.0, 7);
    std::mt19937 rng (3);
    std::normal_distribution<double> jitter (0.0, 0.02);
    std::vector<float> x (static_cast<size_t> (length));
    double phase = 0.0, rate = f0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        phase += rate / sr;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            rate = f0 * (1.0 + jitter (rng));
        }
        double v = 0.0;
        for (int k = 1; k * f0 < 4000.0; ++k)
        {
            const double f = k * f0;
            const double formants = 1.0 / (1.0 + std::pow ((f - 600.0) / 150.0, 2.0))
                                    + 0.6 / (1.0 + std::pow ((f - 1100.0) / 200.0, 2.0));
            v += formants / k * std::sin (twoPi * k * phase);
        }
        const double opening = 0.5 + 0.5 * std::min (1.0, t / 0.04);
        x[static_cast<size_t> (i)] = static_cast<float> ((0.5 * v + breath[static_cast<size_t> (i)]) * opening * sustain (t));
    }
    return x;
}

// A syllable opening with an aspirated stop, as "ta": bright breath noise
// that builds for 20 ms, then from 40 ms on a steady vowel at 160 Hz opening
// over 10 ms, louder than the breath, which is gone 5 ms later.
inline std::vector<float> aspiratedSyllable (double sr, int length)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    const auto onset = static_cast<int> (0.040 * sr);
    const auto vowel = tone (sr, std::max (length - onset, 0), 160.0);
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        const double breath = 0.25 * std::min (1.0, t / 0.02) * std::max (0.0, std::min (1.0, (0.045 - t) / 0.005));
        const double opening = std::clamp ((t - 0.040) / 0.010, 0.0, 1.0);
        x[static_cast<size_t> (i)] = static_cast<float> (u (rng) * breath + (i >= onset ? opening * vowel[static_cast<size_t> (i - onset)] : 0.0));
    }
    return x;
}

// A syllable opening with a long breath, as "ha" or "fo": bright breath
// noise for 75 ms, then a loud vowel whose breathy edge reaches the band
// above 3 kHz, so that it rises as an onset of its own.
inline std::vector<float> breathedSyllable (double sr, int length)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    const auto onset = static_cast<int> (0.075 * sr);
    const auto vowel = voice (sr, std::max (length - onset, 0));
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr, v = t - 0.075;
        const double breath = 0.25 * std::min (1.0, t / 0.02) * std::clamp ((0.080 - t) / 0.005, 0.0, 1.0);
        const double edge = v >= 0.0 ? 0.5 * std::min (1.0, v / 0.002) * std::exp (-v / 0.015) : 0.0;
        x[static_cast<size_t> (i)] = static_cast<float> (u (rng) * (breath + edge) + (i >= onset ? 3.0 * vowel[static_cast<size_t> (i - onset)] : 0.0));
    }
    return x;
}

// White noise with its lows thinned by a first difference, as a hat's or a
// crash's are: one sample a call, the same sequence for a seed.
struct BrightNoise
{
    explicit BrightNoise (uint32_t seed) : rng (seed) {}
    float operator()()
    {
        const float w = u (rng);
        const float b = w - previous;
        previous = w;
        return b;
    }

private:
    std::mt19937 rng;
    std::uniform_real_distribution<float> u { -1.0f, 1.0f };
    float previous = 0.0f;
};

// A longer burst of dark noise.
inline std::vector<float> noise (double sr, int length, uint32_t seed = 11)
{
    auto x = darkNoise (sr, length, 1200.0, seed);
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t> (i)] *= static_cast<float> (3.0 * sustain (i / sr));
    return x;
}

// Everything that moves on its own at dravel 1 held still and nothing sent to
// the loop bus, so only the swing acts.
// A one-shot's last `samples` faded out as a sampled sound ends: a cut at a
// high level would be a click, a hit of its own.
inline std::vector<float> fadeOut (std::vector<float> x, int samples)
{
    const auto n = static_cast<int> (x.size());
    for (int i = std::max (0, n - samples); i < n; ++i)
        x[static_cast<size_t> (i)] *= static_cast<float> (0.5 + 0.5 * std::cos (twoPi * 0.5 * (i - (n - samples) + 1) / samples));
    return x;
}

inline drv::Params swingOnly (int dna)
{
    drv::Params p;
    p.dravel = 1.0f;
    p.dna = dna;
    p.svang = 1.0f;
    p.mangd = 1.0f;
    p.stoka = 0.0f;
    p.band = p.tonhojd = p.tid = p.filter = 0.0f;
    p.kast = 0.0f;
    p.rum = 0.0f;
    p.isbildning = 0.0f;
    p.slinga = 0.0f;
    return p;
}
} // namespace hits
