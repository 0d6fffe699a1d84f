#pragma once
// One-pole smoothing, peak followers and the smoothstep shape: the small
// per-sample pieces behind every level, gain and envelope in the engine.

#include "dsp/Pair.h"

#include <algorithm>
#include <cmath>

namespace drv
{
// Below this a filter, follower or feedback state is numerical residue, not
// signal: with denormals flushed a decaying one-pole stalls near
// FLT_MIN / coef and never reaches 0, and a stage can only rest on exact
// zeros. It lies 600 dB below full scale, so zeroing it changes no output
// beyond float precision.
constexpr float residue = 1.0e-30f;

inline float settled (float x)
{
    return std::abs (x) < residue ? 0.0f : x;
}

// Every lane, as settled (float) does it: a pair may carry a second pair
// in its spare lanes.
inline Pair settled (Pair x)
{
    const simd::Floats4 limit { residue, residue, residue, residue };
    return Pair (simd::abs (x.v) < limit ? simd::Floats4 {} : x.v);
}

inline bool isZero (float x)
{
    return x == 0.0f;
}

// All four lanes (the spare ones hold zeros or a second pair); a NaN counts
// as not zero.
inline bool isZero (Pair x)
{
    return ! simd::anySet (x.v != simd::Floats4 {});
}

// How many frames at the end of a run of n are exact zeros (either sign) in
// both channels.
inline int trailingZeroFrames (const float* left, const float* right, int n)
{
    int trailing = 0;
    while (trailing < n && left[n - 1 - trailing] == 0.0f && right[n - 1 - trailing] == 0.0f)
        ++trailing;
    return trailing;
}

// Whether one of n stereo frames is exact silence on both channels: where
// none is, a stage that rests on silence cannot rest on any of them.
inline bool anySilentFrame (const float* left, const float* right, int n)
{
    int silent = 0;
    for (int i = 0; i < n; ++i)
        silent |= static_cast<int> (left[i] == 0.0f) & static_cast<int> (right[i] == 0.0f);
    return silent != 0;
}

// Coefficient that settles to 1 − 1/e of a step in `seconds`.
inline float timeCoefficient (double seconds, double sampleRate)
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

// Coefficient of a one-pole low-pass at `hz`, kept below 0.49 of the rate.
inline float frequencyCoefficient (double hz, double sampleRate)
{
    constexpr double twoPi = 6.283185307179586;
    return static_cast<float> (1.0 - std::exp (-twoPi * std::min (hz, 0.49 * sampleRate) / sampleRate));
}

// s moves toward the target by coef of the distance each sample; T is float,
// or Pair for two channels stepped together.
template <typename T>
struct OnePoleOf
{
    T state {};

    T process (T target, T coef)
    {
        state += (target - state) * coef;
        return state;
    }

    void settle() { state = settled (state); }
};

using OnePole = OnePoleOf<float>;

// Peak envelope: attack while the input rises above the state, release
// otherwise (an input equal to the state counts as falling).
struct Follower
{
    float state = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;

    void setTimes (double attackSeconds, double releaseSeconds, double sampleRate)
    {
        attack = timeCoefficient (attackSeconds, sampleRate);
        release = timeCoefficient (releaseSeconds, sampleRate);
    }

    float process (float x)
    {
        state += (x - state) * (x > state ? attack : release);
        return state;
    }

    void settle() { state = settled (state); }
};

// t² (3 − 2t) with t clamped to 0 … 1.
inline float smoothstep (float t)
{
    t = std::clamp (t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
} // namespace drv
