#pragma once
// Synthetic drum loops with known hit times, levels and groove, for the onset
// and groove tests and the benchmark.

#include "dsp/DnaPattern.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace groovetest
{
enum class Voice
{
    kick,
    hat,
    snare
};

struct Hit
{
    double seconds;
    float level;
    Voice voice;
};

// Deterministic white noise in [-1, 1).
struct Noise
{
    uint32_t state;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state) / 2147483648.0f - 1.0f;
    }
};

// Adds one hit: hats are bright noise, snares noise over a 190 Hz tone, kicks a
// falling sine with a short click. Each starts at full level on its first
// sample, so its attack is exactly hit.seconds (rounded up to a sample).
inline void addHit (std::vector<float>& out, double sampleRate, const Hit& hit, Noise& noise)
{
    constexpr double pi = 3.14159265358979323846;
    const auto first = static_cast<long> (std::ceil (hit.seconds * sampleRate));
    const double delay = static_cast<double> (first) / sampleRate - hit.seconds;
    const long length = static_cast<long> (0.8 * sampleRate);
    float previous = 0.0f;
    double phase = 0.0;
    for (long i = 0; i < length && first + i < static_cast<long> (out.size()); ++i)
    {
        if (first + i < 0)
            continue;
        const double t = i / sampleRate + delay;
        double v = 0.0;
        const float n = noise.next();
        switch (hit.voice)
        {
            case Voice::hat:
                v = (n - previous) * 0.5 * std::exp (-t / 0.025);
                previous = n;
                break;
            case Voice::snare:
                v = (0.6 * n + 0.5 * std::sin (2.0 * pi * 190.0 * t)) * std::exp (-t / 0.06);
                break;
            case Voice::kick:
                phase += 2.0 * pi * (50.0 + 100.0 * std::exp (-t / 0.03)) / sampleRate;
                v = std::sin (phase + 0.5 * pi) * std::exp (-t / 0.15) + (t < 0.001 ? 0.5 * n : 0.0);
                break;
        }
        out[static_cast<size_t> (first + i)] += static_cast<float> (hit.level * v);
    }
}

inline std::vector<float> render (const std::vector<Hit>& hits, double sampleRate, double seconds,
                                  uint32_t seed = 1234567u)
{
    std::vector<float> out (static_cast<size_t> (std::lround (seconds * sampleRate)), 0.0f);
    Noise noise { seed };
    for (const auto& hit : hits)
        addHit (out, sampleRate, hit, noise);
    return out;
}

struct Ghost
{
    int bar;
    int step;
    float level;
};

// A loop built from a groove: every step with velocity > 0 holds a hat (a snare
// on steps 4 and 12) at that velocity and that offset; ghosts are weak hats on
// otherwise empty steps; a kick may play on every beat.
struct LoopRecipe
{
    trb::DnaPattern groove;
    std::vector<Ghost> ghosts;
    double bpm = 120.0;
    int bars = 4;
    bool kickOnBeats = false;
};

inline Voice voiceOf (int step)
{
    return (step == 4 || step == 12) ? Voice::snare : Voice::hat;
}

inline std::vector<Hit> hitsOf (const LoopRecipe& recipe)
{
    std::vector<Hit> hits;
    const double sixteenth = 15.0 / recipe.bpm;
    for (int bar = 0; bar < recipe.bars; ++bar)
    {
        for (int s = 0; s < 16; ++s)
        {
            const double grid = (bar * 16 + s) * sixteenth;
            if (recipe.groove.velocity[s] > 0.0f)
                hits.push_back ({ grid + recipe.groove.offset[s] * sixteenth, recipe.groove.velocity[s], voiceOf (s) });
            if (recipe.kickOnBeats && s % 4 == 0)
                hits.push_back ({ grid + recipe.groove.offset[s] * sixteenth, 0.9f, Voice::kick });
        }
    }
    for (const auto& g : recipe.ghosts)
        hits.push_back ({ (g.bar * 16 + g.step + recipe.groove.offset[g.step]) * sixteenth, g.level, Voice::hat });
    return hits;
}

inline std::vector<float> renderLoop (const LoopRecipe& recipe, double sampleRate)
{
    return render (hitsOf (recipe), sampleRate, recipe.bars * 240.0 / recipe.bpm);
}

// Sixteenth hats with every second sixteenth 0.16 late, accents on the beats.
inline trb::DnaPattern shuffleGroove()
{
    trb::DnaPattern p;
    for (int s = 0; s < 16; ++s)
    {
        p.offset[s] = (s % 2 == 1) ? 0.16f : 0.0f;
        p.velocity[s] = (s % 4 == 0) ? 1.0f : (s % 2 == 0 ? 0.6f : 0.35f);
    }
    return p;
}
} // namespace groovetest
