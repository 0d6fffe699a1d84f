#pragma once
// Sorting a hit into one of the five sound boxes (click, tick, voice, tone,
// noise) from a frame of its mono high band.
//
// The frame is as long as the hit allows before it reaches the reswing read
// (see HitAnalysis: up to the look-ahead less 2 ms, 38 ms at any rate), far
// shorter than a whole hit. The rules therefore ask whether the hit still
// sounds at the end of the frame ("held": the last quarter of the frame peaks
// at 0.3 of the frame's peak or more) where a longer description would ask for
// frames of 50, 60 or 160 ms. In order of precedence:
//   (a) pitched, periodicity > 0.82, held: voice if 75 < f0 < 420 Hz,
//       roughness > 0.05 and 0.01 < V < 0.3, otherwise tone;
//   (b) pitched, periodicity > 0.55, 75 < f0 < 420 Hz, held, V < 0.35: voice;
//   (c) held and not (a) or (b): tick if V > 0.3, otherwise noise;
//   (d) bright or noisy (V > 0.38, or more than 5500 zero crossings a second): tick;
//   (e) peak within the first 20 ms: click;
//   (f) otherwise tick if V > 0.3, else noise.
// V is the share of the frame's energy above a 4 kHz one-pole low-pass. The
// pitch search runs only on frames longer than 25 ms.

#include <cstdint>

namespace drv
{
enum HitBox : int32_t
{
    boxClick = 0,
    boxTick = 1,
    boxVoice = 2,
    boxTone = 3,
    boxNoise = 4
};

struct BoxFeatures
{
    double energy = 0.0;
    float brightness = 0.0f;   // V
    float crossingRate = 0.0f; // zero crossings per second
    float roughness = 0.0f;
    bool pitched = false;
    float periodicity = 0.0f;
    float f0 = 0.0f;
    bool held = false;
    int32_t peakIndex = 0;
};

// Features of frame[0 … n); frames shorter than 9 samples have none.
BoxFeatures measureBox (const float* frame, int32_t n, float sampleRate);

HitBox classifyBox (const BoxFeatures& features, float sampleRate);

// classifyBox (measureBox (…)) without the pitch search where the rules
// cannot ask for it (frames that are not held).
HitBox boxOf (const float* frame, int32_t n, float sampleRate);
} // namespace drv
