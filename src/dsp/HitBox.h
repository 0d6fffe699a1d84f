#pragma once
// Sorting a hit into one of the five sound boxes (click, tick, voice, tone,
// noise) from a frame of its mono high band.
//
// The frame is as long as the hit allows before it reaches the reswing read
// (see HitAnalysis: up to the look-ahead less 2 ms, 38 ms at any rate), far
// shorter than a whole hit. The rules therefore ask whether the hit still
// sounds at the end of the frame ("held": the last quarter of the frame peaks
// at 0.3 of the frame's peak or more) and whether it is still growing there
// ("growing": the frame's peak lies in its last third, as a sung or spoken
// vowel opening up has it, where a struck or plucked note has passed its peak). The pitch
// is searched in the body of the hit, the frame's last 30 ms, so a noisy
// attack does not hide the note that follows it. In order of precedence:
//   (a) held, periodicity > 0.82: voice if 65 < f0 < 420 Hz, growing and
//       0.005 < V < 0.3 (a dark "u" sung low comes near 0.01), otherwise tone;
//   (b) held, periodicity > 0.55, 65 < f0 < 420 Hz, growing, V < 0.35: voice;
//   (c) held and dark (V < 0.03, fewer than 2000 zero crossings a second):
//       tone (chords and notes whose pitch the search cannot settle);
//   (d) held: tick if bright (V > 0.3, or more than 9000 zero crossings a
//       second), otherwise noise;
//   (e) V > 0.38: tick;
//   (f) peak within the first 4 ms: click (a rim struck with a closed hat
//       crosses zero as often as the hat, but is no brighter than the rim);
//   (g) otherwise tick if V > 0.3 or more than 9000 zero crossings a
//       second, else noise.
// V is the share of the frame's energy above a 4 kHz one-pole low-pass.
// Snares and claps cross zero 3500 to 8500 times a second, hats and rides
// 10000 and more; a snare's ringing shell is periodic but dies away, where a
// voice grows. The pitch search runs only on bodies of 19 ms or more.

#include <cmath>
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
    float growth = 0.0f;       // peak of the last third over the peak before it
    bool pitched = false;
    float periodicity = 0.0f;
    float f0 = 0.0f;
    bool held = false;
    int32_t peakIndex = 0;
    float peak = 0.0f; // the frame's largest magnitude
};

// The features summed over the frame from its first sample on, which can be
// added one sample at a time as the hit arrives, so that describing a box
// costs no block more than a little of its own work.
class BoxShape
{
public:
    BoxShape() = default;
    explicit BoxShape (float sampleRate);
    void add (float v)
    {
        energy += static_cast<double> (v) * v;
        lp += (v - lp) * c4000;
        high += static_cast<double> (v - lp) * (v - lp);
        const bool nonNegative = v >= 0.0f;
        if (added >= 1)
            crossings += lastNonNegative != nonNegative;
        lastNonNegative = nonNegative;
        const float a = std::abs (v);
        if (a > peak)
        {
            peak = a;
            peakIndex = added;
        }
        ++added;
    }
    int32_t count() const { return added; }
    // Every feature but the pitch, with the frame's n samples (n = count) at
    // hand for the peaks of its later parts.
    BoxFeatures finish (const float* frame, int32_t n, float sampleRate) const;

private:
    float c4000 = 0.0f;
    float lp = 0.0f;
    double energy = 0.0, high = 0.0;
    int32_t crossings = 0;
    int32_t added = 0;
    bool lastNonNegative = false;
    float peak = 0.0f;
    int32_t peakIndex = 0;
};

// Features of frame[0 … n); frames shorter than 9 samples have none.
BoxFeatures measureBox (const float* frame, int32_t n, float sampleRate);

// The part of a frame of n samples the pitch search reads: its last 30 ms.
int32_t pitchBodyLength (int32_t n, float sampleRate);

HitBox classifyBox (const BoxFeatures& features, float sampleRate);

// classifyBox (measureBox (…)) without the pitch search where the rules
// cannot ask for it (frames that are not held). The features measured, when
// asked for.
HitBox boxOf (const float* frame, int32_t n, float sampleRate, BoxFeatures* features = nullptr);
// The same, with the frame's samples already added to `shape`.
HitBox boxOf (const BoxShape& shape, const float* frame, int32_t n, float sampleRate, BoxFeatures* features = nullptr);

// A spoken or sung syllable may open with a consonant (an aspirated "t" or
// "k", a short "d") whose vowel comes 40 to 60 ms after the attack, later
// than a frame that ends before the hit leaves. Such a frame is still
// sounding at its end and is not a voice by the rules above. What followed
// it, `after` (n samples), tells: a vowel grows to 1.5 times the frame's peak
// or more, and is periodic (> 0.6) at a voice's pitch and dark (V < 0.2). A
// struck or plucked note does not grow after its attack.
bool growsIntoVoice (const float* after, int32_t n, float framePeak, float sampleRate);
} // namespace drv
