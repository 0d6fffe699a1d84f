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
//   (b) held, periodicity > 0.55, 65 < f0 < 420 Hz, V < 0.35, grown by 5 %
//       or more and peaking in the last quarter: voice (a chord or a drum
//       struck with a hat or a shaker sustains about level, or peaks
//       earlier, where a breathy vowel still opens up);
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

#include "dsp/simd/Isa.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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
    int32_t length = 0; // the frame's samples
    float peak = 0.0f; // the frame's largest magnitude
    float tail = 0.0f; // the largest in its last quarter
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
    float peakSoFar() const { return peak; }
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

// d(τ) of eight neighbouring lags from `first` on (see PitchSearch), one
// kernel per instruction set: each lag keeps its own sum in one order, so
// every kernel gives the same bits.
using LagDifferences = void (*) (const float* x, int32_t w, int32_t first, double* d);
extern const simd::KernelSet<LagDifferences> lagDifferences;

// The lags a pitch search over a body of n samples examines, and the number
// of samples each difference sums; no search when not usable.
struct PitchLags
{
    int32_t minLag = 0, maxLag = 0, w = 0;
    bool usable = false;

    PitchLags() = default;
    PitchLags (int32_t n, float sampleRate)
    {
        const int32_t window = std::min (static_cast<int32_t> (0.12f * sampleRate), n);
        maxLag = std::min (window / 2, static_cast<int32_t> (sampleRate / 60.0f));
        minLag = static_cast<int32_t> (sampleRate / 1200.0f);
        if (minLag < 3)
            minLag = 2;
        w = std::min (window - maxLag, static_cast<int32_t> (0.03f * sampleRate));
        usable = ! (maxLag <= minLag + 2 || w < 32);
    }
};

// The choice of lag from the difference d(τ) of each lag in rising order:
// the first dip of the normalised difference below 0.15, followed to its
// bottom, else the deepest value from the shortest lag on.
class PitchDip
{
public:
    PitchDip() = default;
    explicit PitchDip (int32_t shortestLag) : minLag (shortestLag), bestLag (shortestLag) {}

    // False once the dip's bottom is passed: no later lag changes the answer.
    bool take (int32_t lag, double d)
    {
        running += d;
        const double e = running > 0.0 ? d * lag / running : 1.0;
        if (lag < minLag)
            return true;
        if (dipping)
        {
            if (e >= dipValue)
                return false;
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
        return true;
    }
    float periodicity() const { return static_cast<float> (std::clamp (1.0 - (dipping ? dipValue : bestValue), 0.0, 1.0)); }
    int32_t lag() const { return dipping ? dipLag : bestLag; }

private:
    int32_t minLag = 0;
    double running = 0.0;
    bool dipping = false;
    int32_t dipLag = 0;
    double dipValue = 0.0;
    int32_t bestLag = 0;
    double bestValue = std::numeric_limits<double>::max();
};

// The pitch search over a body of n samples: the normalised difference
// function on every second sample, the first dip below 0.15 followed to its
// bottom, else the deepest value from the shortest lag on. Lags are examined
// in rising order, each once every sample it reads is there, so the search
// can run ahead while its body arrives, a few lags at a time, and end as a
// search over the whole body would, to the bit.
class PitchSearch
{
public:
    PitchSearch() = default;
    PitchSearch (int32_t n, float sampleRate, simd::Isa isa);

    int32_t length() const { return bodyLength; }
    bool finished() const { return done; }
    bool begun() const { return lag > 1; }
    // How many of the body's first samples the next lags read.
    int32_t needs() const;
    // Examines every lag it can from x[0 … available), or about `most` of them
    // (whole batches of eight).
    void advance (const float* x, int32_t available, int32_t most = std::numeric_limits<int32_t>::max());

    bool found() const { return lags.usable; }
    float periodicity() const;
    float f0() const;

private:
    static constexpr int batch = 8;
    simd::Picked<LagDifferences> eight;
    float rate = 48000.0f;
    int32_t bodyLength = 0;
    PitchLags lags;
    bool done = true;
    int32_t lag = 1; // the next lag examined
    double d[batch] {};
    PitchDip dip;
};

// Features of frame[0 … n); frames shorter than 9 samples have none.
BoxFeatures measureBox (const float* frame, int32_t n, float sampleRate, simd::Isa isa);

// The part of a frame of n samples the pitch search reads: its last 30 ms.
int32_t pitchBodyLength (int32_t n, float sampleRate);

HitBox classifyBox (const BoxFeatures& features, float sampleRate);

// classifyBox (measureBox (…)) without the pitch search where the rules
// cannot ask for it (frames that are not held). The features measured, when
// asked for.
HitBox boxOf (const float* frame, int32_t n, float sampleRate, simd::Isa isa, BoxFeatures* features = nullptr);
// The same, with the frame's samples already added to `shape`, and the pitch
// search taken on from `ahead` where it ran ahead over this frame's body.
HitBox boxOf (const BoxShape& shape, const float* frame, int32_t n, float sampleRate, simd::Isa isa,
              BoxFeatures* features = nullptr, PitchSearch* ahead = nullptr);

// A spoken or sung syllable may open with a consonant (an aspirated "t" or
// "k", a short "d") whose vowel comes 40 to 60 ms after the attack, later
// than a frame that ends before the hit leaves. Such a frame is still
// sounding at its end and is not a voice by the rules above. What followed
// it, `after` (n samples), tells: a vowel grows to 1.5 times what sounded at
// the frame's end (`frameTail`, the peak of its last quarter) or more, above
// a stop's burst or not, and is periodic (> 0.6) at a voice's pitch and dark
// (V < 0.2). A struck or plucked note does not grow after its attack. A
// hummed nasal or a vowel already open holds its level instead (0.97 of
// the frame's end or more) and its period (> 0.95), and is darker (V <
// 0.03): a struck note dies away, and a held chord has no one period.
// `scratch` holds pitchBodyLength (n) samples.
bool growsIntoVoice (const float* after, int32_t n, float frameTail, float sampleRate, simd::Isa isa, float* scratch);

// A chord or a pitched stab struck with a hat or a clap is named by what
// carries on once the drum has died: its frame is loud and bright with the
// drum, and its box waits for what followed (as a consonant's does). That
// body is a tone when, over its two halves, it
//   - is this hit's own: its mean power is twice what sounded in the 20 ms
//     before the attack (not a chord or a boom still ringing), and it peaks
//     at 0.4 of the frame's peak or more;
//   - sustains: its second half keeps 0.45 of the first half's energy;
//   - keeps its spectrum: the log power spectra of the halves, 140 Hz to
//     4 kHz, correlate by 0.55 or more, where a snare's or a clap's noise
//     draws new fine structure in every window;
//   - sounds above a kick's tail and below a hat: its spectral centroid is
//     200 Hz or more, and less than 0.4 of its energy lies above 2 kHz.
// Each half is read through a Hann window of at most 1024 samples; the
// tables are sized once, so `holds` allocates nothing.
class BodyTone
{
public:
    BodyTone() = default;
    explicit BodyTone (float frameRate);
    // `powerBefore`: the mean square of the band over the 20 ms before the attack.
    bool holds (const float* body, int32_t n, float framePeak, double powerBefore);

private:
    static constexpr int32_t size = 1024;
    float rate = 48000.0f;
    int32_t binFrom = 0, binTo = 0;
    std::vector<float> cosTable, sinTable, re, im, logPower[2];
    // The power spectrum of a Hann window over x[0 … n), n ≤ size, into
    // re[binFrom … binTo).
    void powerSpectrum (const float* x, int32_t n);
};
} // namespace drv
