#include "dsp/HitAnalysis.h"

#include "dsp/HitSignals.h"
#include "dsp/RealRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sr = 48000.0;

// Feeds `signal` as the mono high band, with the low band silent.
void feed (drv::HitAnalysis& a, const std::vector<float>& signal, int64_t& clock)
{
    for (const float x : signal)
    {
        a.write (x, 0.0f);
        a.detect (x, clock, static_cast<double> (clock) / 24000.0, 1.0 / 24000.0);
        ++clock;
    }
}

// Silence with a tick at each of the given times (ms).
std::vector<float> ticksAt (std::initializer_list<double> ms, double totalMs)
{
    std::vector<float> x (static_cast<size_t> (totalMs * sr / 1000.0), 0.0f);
    const auto hit = hits::tick (sr, static_cast<int> (0.01 * sr));
    for (const double t : ms)
        for (size_t i = 0; i < hit.size(); ++i)
            x[static_cast<size_t> (t * sr / 1000.0) + i] += hit[i];
    return x;
}

// `steps` sixteenths of a tick on every one over a bed of white noise at
// `bed`: the even ones at `even`, the odd ones at `odd`.
std::vector<float> ticksOverNoise (size_t steps, size_t sixteenth, float bed, float even, float odd, uint32_t seed)
{
    std::vector<float> x (steps * sixteenth, 0.0f);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (auto& v : x)
        v = bed * u (rng);
    const auto tick = hits::tick (sr, 480);
    for (size_t step = 0; step < steps; ++step)
        for (size_t i = 0; i < tick.size(); ++i)
            x[step * sixteenth + i] += (step % 2 == 0 ? even : odd) * tick[i];
    return x;
}

// The onsets a fresh analysis at sensitivity `kanslighet` finds in `x`.
std::vector<drv::OnsetRecord> onsetsIn (const std::vector<float>& x, float kanslighet)
{
    drv::HitAnalysis a;
    a.prepare (sr, 1920, drv::simd::best());
    a.set ({ kanslighet });
    int64_t clock = 0;
    feed (a, x, clock);
    return { a.records.items, a.records.items + a.records.count };
}

TEST (HitAnalysis, OnsetsWithinTheHoldOffMerge)
{
    drv::HitAnalysis a;
    a.prepare (sr, 1920, drv::simd::best());
    int64_t clock = 0;
    feed (a, ticksAt ({ 100.0, 130.0 }, 300.0), clock);
    ASSERT_EQ (a.records.count, 1);
    EXPECT_NEAR (static_cast<double> (a.records[0].time), 0.1 * sr, 0.002 * sr);

    drv::HitAnalysis b;
    b.prepare (sr, 1920, drv::simd::best());
    clock = 0;
    feed (b, ticksAt ({ 100.0, 150.0 }, 300.0), clock);
    ASSERT_EQ (b.records.count, 2);
    EXPECT_EQ (b.lastOnsetPosition, b.records[1].beat * 4.0);
}

TEST (HitAnalysis, TheThirtyThirdPendingOnsetIsLost)
{
    drv::HitAnalysis a;
    a.prepare (sr, 1920, drv::simd::best());
    int64_t clock = 0;
    std::vector<double> times;
    for (int i = 0; i < 33; ++i)
        times.push_back (50.0 + 100.0 * i);
    std::vector<float> x (static_cast<size_t> (3.5 * sr), 0.0f);
    const auto hit = hits::tick (sr, 480);
    for (const double t : times)
        for (size_t i = 0; i < hit.size(); ++i)
            x[static_cast<size_t> (t * sr / 1000.0) + i] = hit[i];
    feed (a, x, clock);
    ASSERT_EQ (a.records.count, 32);
    // The lost onset does not move the last onset position either.
    EXPECT_EQ (a.lastOnsetPosition, a.records[31].beat * 4.0);
    EXPECT_LT (a.records[31].time, static_cast<int64_t> (3.2 * sr));
}

TEST (HitAnalysis, SensitivitySetsTheOnsetRatio)
{
    drv::HitAnalysis a;
    a.set ({ 0.0f });
    EXPECT_FLOAT_EQ (a.onsetRatio, 2.6f);
    a.set ({ 1.0f });
    EXPECT_FLOAT_EQ (a.onsetRatio, 1.25f);
    a.set ({ 7.0f });
    EXPECT_FLOAT_EQ (a.onsetRatio, 1.25f);

    // Silence and a quiet hum never make an onset.
    drv::HitAnalysis quiet;
    quiet.prepare (sr, 1920, drv::simd::best());
    quiet.set ({ 1.0f });
    int64_t clock = 0;
    std::vector<float> hum (48000);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = static_cast<float> (0.001 * std::sin (hits::twoPi * 300.0 * i / sr));
    feed (quiet, hum, clock);
    EXPECT_EQ (quiet.records.count, 0);
}

// An onset is a rise above what sounds just before it: a swelling pad or a
// run of claps inside one decay fires once, while a quiet tick after a loud
// burst's tail is still found, and each is dated back to where it starts.
TEST (HitAnalysis, OnsetsAreRisesAboveWhatRingsJustBefore)
{
    struct Case
    {
        const char* what;
        std::vector<float> signal;
        std::vector<double> onsetsMs;
    };
    const auto length = static_cast<size_t> (0.6 * sr);
    std::vector<float> swell (length, 0.0f), claps (length, 0.0f), afterTail (length, 0.0f);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / sr - 0.1;
        // A chord that swells from 100 ms to full at 400 ms.
        if (t >= 0.0)
            swell[i] = static_cast<float> (0.3 * std::min (1.0, t / 0.3) * std::sin (hits::twoPi * 330.0 * t)
                                           * (1.0 + 0.5 * std::sin (hits::twoPi * 660.0 * t)));
        // Seven bursts 11 ms apart inside one noisy decay.
        if (t >= 0.0)
        {
            const double burst = std::exp (-std::fmod (std::min (t, 0.077), 0.011) / 0.002);
            claps[i] = static_cast<float> (0.5 * u (rng) * (0.4 * std::exp (-t / 0.08) + (t < 0.077 ? burst : 0.0)));
        }
        // A loud burst, then at 340 ms a tick 24 dB quieter.
        if (t >= 0.0)
            afterTail[i] = static_cast<float> (0.8 * u (rng) * std::exp (-t / 0.03));
    }
    const auto tick = hits::tick (sr, 480);
    for (size_t i = 0; i < tick.size(); ++i)
        afterTail[static_cast<size_t> (0.44 * sr) + i] += 0.05f * tick[i];

    for (const auto& c : { Case { "swell", swell, { 100.0 } }, Case { "claps", claps, { 100.0 } },
                           Case { "tick after a tail", afterTail, { 100.0, 440.0 } } })
    {
        drv::HitAnalysis a;
        a.prepare (sr, 1920, drv::simd::best());
        int64_t clock = 0;
        feed (a, c.signal, clock);
        EXPECT_EQ (a.records.count, static_cast<int32_t> (c.onsetsMs.size())) << c.what;
        for (size_t k = 0; k < std::min (c.onsetsMs.size(), static_cast<size_t> (a.records.count)); ++k)
            EXPECT_NEAR (static_cast<double> (a.records[static_cast<int32_t> (k)].time) * 1000.0 / sr, c.onsetsMs[k], 1.0)
                << c.what << " onset " << k;
    }
}

// A hat that rises slowly out of another hat's ring shows above the ring only
// a few milliseconds into its rise; it is dated where it began, as a sharp
// tick in the same ring is. Both rings are noise, so the dating is judged
// over ten of them.
TEST (HitAnalysis, ASlowRiseOutOfARingIsDatedWhereItBegins)
{
    const auto tick = hits::tick (sr, 480);
    double slowError = 0.0;
    for (unsigned seed = 1; seed <= 10; ++seed)
        for (const double riseMs : { 10.0, 0.0 })
        {
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> u (-1.0f, 1.0f);
            std::vector<float> x (static_cast<size_t> (0.5 * sr), 0.0f);
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double t = static_cast<double> (i) / sr;
                // A bright ring falling slowly from a hit at 100 ms, under a
                // hat at 300 ms that swells to 13 dB above it over 10 ms.
                if (t >= 0.1)
                    x[i] = static_cast<float> (0.05 * u (rng) * std::exp (-(t - 0.1) / 0.15));
                const double h = t - 0.3;
                if (h >= 0.0 && riseMs > 0.0)
                    x[i] += static_cast<float> (0.06 * u (rng) * std::min (1.0, h * 1000.0 / riseMs) * std::exp (-h / 0.05));
            }
            if (riseMs == 0.0)
                for (size_t i = 0; i < tick.size(); ++i)
                    x[static_cast<size_t> (0.3 * sr) + i] += 0.1f * tick[i];
            const auto onsets = onsetsIn (x, 0.6f);
            ASSERT_EQ (onsets.size(), 2u) << "seed " << seed << ", rise " << riseMs << " ms";
            const double error = onsets[1].beat * 24000.0 * 1000.0 / sr - 300.0;
            if (riseMs > 0.0)
                slowError += std::abs (error) / 10.0;
            else
                EXPECT_NEAR (error, 0.0, 0.25) << "tick, seed " << seed;
        }
    // Dated where it first stood out of the ring, the slow hat came 2.4 ms late.
    EXPECT_LT (slowError, 1.2);
}

// A tambourine or a shaker shakes before its strike. Over a faint wash, a
// shake that swells out of it over 12 ms dates the hit where the shake
// begins, for a listener hears it begin there; one too faint to be heard
// under the strike (35 dB down), or none at all, leaves it at the strike.
TEST (HitAnalysis, AHitWithASlowLeadInIsDatedWhereItsSoundBegins)
{
    const auto tick = hits::tick (sr, 480);
    struct Case
    {
        const char* what;
        float shake;   // the shake's level at the strike, against the strike's
        double fromMs; // the earliest and latest date accepted, from the strike
        double toMs;
    };
    for (const auto& c : { Case { "shake", 0.1f, -12.0, -8.5 }, Case { "faint shake", 0.018f, -0.5, 0.5 },
                           Case { "no shake", 0.0f, -0.5, 0.5 } })
        for (unsigned seed = 1; seed <= 4; ++seed)
        {
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> u (-1.0f, 1.0f);
            std::vector<float> x (static_cast<size_t> (0.5 * sr), 0.0f);
            const double strike = 0.3;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double t = static_cast<double> (i) / sr;
                x[i] = 0.004f * u (rng) * static_cast<float> (std::min (1.0, t / 0.01));
                const double lead = t - (strike - 0.012);
                if (lead >= 0.0 && t < strike)
                    x[i] += static_cast<float> (0.3 * c.shake * u (rng) * lead / 0.012);
                if (t >= strike)
                    x[i] += static_cast<float> (0.3 * u (rng) * std::exp (-(t - strike) / 0.05));
            }
            for (size_t i = 0; i < tick.size(); ++i)
                x[static_cast<size_t> (strike * sr) + i] += 0.3f * tick[i];
            const auto onsets = onsetsIn (x, 0.0f);
            // The wash's own onset, then the hit.
            ASSERT_EQ (onsets.size(), 2u) << c.what << ", seed " << seed;
            const double ms = onsets[1].beat * 24000.0 * 1000.0 / sr - 1000.0 * strike;
            EXPECT_GE (ms, c.fromMs) << c.what << ", seed " << seed;
            EXPECT_LE (ms, c.toMs) << c.what << ", seed " << seed;
        }
}

// A hit struck into a held electric-piano chord (three notes with strong
// fundamentals and a bell partial, its envelope rippling deeply) shows above
// the chord's crests only from its own start: it is dated there, at every
// phase of the ripple, and not where an earlier crest rose out of a trough.
TEST (HitAnalysis, AHitUnderARipplingChordIsDatedWhereItBegins)
{
    const auto tick = hits::tick (sr, 480);
    std::vector<float> chord (static_cast<size_t> (0.6 * sr), 0.0f);
    for (size_t i = 0; i < chord.size(); ++i)
    {
        const double t = static_cast<double> (i) / sr;
        double v = 0.0;
        for (const double f0 : { 196.0, 247.9, 294.6 })
            for (int k = 1; k * f0 < 6000.0; ++k)
                v += (k == 1 ? 1.0 : k == 7 ? 0.3 : 0.1 / k) * std::sin (hits::twoPi * k * f0 * t + k);
        chord[i] = static_cast<float> (0.12 * v * std::min (1.0, t / 0.01) * std::exp (-t / 0.8));
    }
    struct Case
    {
        const char* what;
        float gain;
        bool thump; // a kick-like body under the tick
    };
    for (const auto& c : { Case { "tick", 0.3f, false }, Case { "kick", 0.6f, true } })
        for (int phase = 0; phase < 8; ++phase)
        {
            auto x = chord;
            const auto at = static_cast<size_t> ((0.3 + 0.00061 * phase) * sr);
            for (size_t i = 0; i < static_cast<size_t> (0.05 * sr); ++i)
            {
                const double t = static_cast<double> (i) / sr;
                const double body = c.thump ? std::sin (hits::twoPi * 180.0 * t) * std::exp (-t / 0.03) : 0.0;
                x[at + i] += static_cast<float> (c.gain * (body + (i < tick.size() ? (c.thump ? 0.5 : 1.0) * tick[i] : 0.0)));
            }
            const auto onsets = onsetsIn (x, 0.6f);
            // The chord's own onset, then the hit.
            ASSERT_EQ (onsets.size(), 2u) << c.what << ", phase " << phase;
            const double errorMs = (onsets[1].beat * 24000.0 - static_cast<double> (at)) * 1000.0 / sr;
            EXPECT_NEAR (errorMs, 0.0, 1.5) << c.what << ", phase " << phase;
        }
}

// The quiet runs (lines written and detectors stepped a run at a time, the
// full step only where a record may come) find the same records at the same
// samples as the full step on every sample, over ticks, voiced and aspirated
// syllables, a swell and noise, whatever the runs' lengths.
// With the grid, the quiet runs also stop short of every look at a step.
void quietRunsDetectAsTheFullStepDoes (bool grid)
{
    std::vector<float> x (static_cast<size_t> (3.0 * sr), 0.0f);
    const auto place = [&] (const std::vector<float>& sound, double ms, float gain) {
        const auto at = static_cast<size_t> (ms * sr / 1000.0);
        for (size_t i = 0; i < sound.size() && at + i < x.size(); ++i)
            x[at + i] += gain * sound[i];
    };
    const auto tick = hits::tick (sr, 480);
    const auto syllable = hits::voice (sr, static_cast<int> (0.25 * sr));
    const auto ta = hits::aspiratedSyllable (sr, static_cast<int> (0.3 * sr));
    const auto ring = hits::noise (sr, static_cast<int> (0.4 * sr));
    const auto thump = hits::fadeOut (hits::darkNoise (sr, static_cast<int> (0.03 * sr), 400.0, 4), 600);
    // Off the millisecond grid, so that rises fall inside the detectors' slots.
    for (int k = 0; k < 8; ++k)
        place (tick, 60.37 + 180.0 * k, k % 2 == 0 ? 0.8f : 0.06f);
    place (syllable, 1500.0, 0.2f);
    // A dark rise while the syllable rings waits for a bright one, which comes.
    place (thump, 1580.41, 6.0f);
    place (tick, 1581.93, 0.5f);
    place (ta, 1850.0, 0.8f);
    place (ring, 2250.0, 0.5f);
    place (tick, 2330.13, 0.3f);
    place (tick, 2700.71, 0.9f);

    drv::HitAnalysis plain, quick;
    plain.prepare (sr, 1920, drv::simd::best());
    quick.prepare (sr, 1920, drv::simd::best());
    drv::HitSettings settings { 0.6f, grid, {} };
    for (int s = 1; s < 16; s += 2)
        settings.target[s] = 0.16f;
    plain.set (settings);
    quick.set (settings);
    // The envelopes run ahead over everything, as the input's first steps do.
    std::vector<float> wholeLevel (x.size()), brightLevel (x.size()), low (x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        wholeLevel[i] = quick.whole.filter.step (x[i]);
        brightLevel[i] = quick.bright.filter.step (x[i]);
    }
    const auto beatOf = [] (int64_t t) { return static_cast<double> (t) / 24000.0; };
    const auto n = static_cast<int32_t> (x.size());
    int64_t quietSamples = 0;
    for (int32_t i = 0, run = 0; i < n; ++run)
    {
        const int32_t most = std::min (n - i, std::array { 1, 700, 33, 4096, 2, 480 }[static_cast<size_t> (run % 6)]);
        const int32_t quiet = quick.writeQuiet (&x[static_cast<size_t> (i)], &low[static_cast<size_t> (i)],
                                                &wholeLevel[static_cast<size_t> (i)], &brightLevel[static_cast<size_t> (i)], most,
                                                beatOf (i), 1.0 / 24000.0);
        quietSamples += quiet;
        const int32_t end = i + quiet + (quiet < most ? 1 : 0);
        if (quiet < most)
        {
            const auto t = static_cast<size_t> (i + quiet);
            quick.write (x[t], 0.0f);
            quick.detectOn (wholeLevel[t], brightLevel[t], static_cast<int64_t> (t), beatOf (static_cast<int64_t> (t)), 1.0 / 24000.0);
        }
        for (; i < end; ++i)
        {
            plain.write (x[static_cast<size_t> (i)], 0.0f);
            plain.detect (x[static_cast<size_t> (i)], i, beatOf (i), 1.0 / 24000.0);
        }
        ASSERT_EQ (quick.records.count, plain.records.count) << "at sample " << i;
    }
    ASSERT_GE (plain.records.count, 10);
    for (int32_t r = 0; r < plain.records.count; ++r)
    {
        EXPECT_EQ (quick.records[r].time, plain.records[r].time);
        EXPECT_EQ (quick.records[r].strength, plain.records[r].strength);
        EXPECT_EQ (quick.records[r].beat, plain.records[r].beat);
        EXPECT_EQ (quick.records[r].looked, plain.records[r].looked);
    }
    EXPECT_EQ (quick.lastOnsetPosition, plain.lastOnsetPosition);
    // Most samples went through the quiet runs.
    EXPECT_GT (quietSamples, 9 * static_cast<int64_t> (x.size()) / 10);
    // The detectors end in the same state: the same rise from here on.
    for (const float level : { 0.02f, 0.2f })
    {
        plain.detectOn (level, level, n, beatOf (n), 1.0 / 24000.0);
        quick.detectOn (level, level, n, beatOf (n), 1.0 / 24000.0);
        EXPECT_EQ (quick.records.count, plain.records.count);
    }
}

TEST (HitAnalysis, QuietRunsDetectAsTheFullStepDoes)
{
    for (const bool grid : { false, true })
    {
        SCOPED_TRACE (grid ? "grid" : "no grid");
        quietRunsDetectAsTheFullStepDoes (grid);
    }
}

// One bar at 120 BPM (a sixteenth is 6000 samples) over a bed of noise:
// loud ticks on the even sixteenths, quiet ones (`quiet`, 0 for none) on the
// odd ones, which the groove below moves; `held` adds a tone over the bar,
// `tail` a dark hit 60 ms before each odd step, still decaying under it.
// Returns the records, found by the look or not.
// What the quiet ticks on the odd steps carry below 400 Hz, decaying over
// 15 ms: a snare's 180 Hz shell above 120 Hz (with the sixth of it a 120 Hz
// crossover leaks below), or a kick's 55 Hz body below.
struct Body
{
    float shell = 0.0f;
    float kick = 0.0f;
};

std::vector<drv::OnsetRecord> lookAtSteps (bool grid, float kanslighet, float quiet, bool held, float tail = 0.0f,
                                           Body body = {})
{
    const auto sixteenth = static_cast<size_t> (sr / 8.0);
    auto x = ticksOverNoise (16, sixteenth, 0.05f, 1.0f, quiet, 7);
    x.resize (x.size() + sixteenth / 2, 0.0f);
    std::vector<float> low (x.size(), 0.0f);
    for (size_t step = 1; step < 16; step += 2)
        for (size_t i = 0; i < sixteenth / 2; ++i)
        {
            const double s = static_cast<double> (i) / sr;
            const double decay = std::exp (-s / 0.015);
            const double shell = body.shell * decay * std::sin (hits::twoPi * 180.0 * s);
            x[step * sixteenth + i] += static_cast<float> (shell);
            low[step * sixteenth + i] += static_cast<float> (shell / 6.0 + body.kick * decay * std::sin (hits::twoPi * 55.0 * s));
        }
    if (tail > 0.0f)
    {
        auto thump = hits::darkNoise (sr, static_cast<int> (0.1 * sr), 600.0, 3);
        for (size_t i = 0; i < thump.size(); ++i)
            thump[i] *= tail * static_cast<float> (std::exp (-static_cast<double> (i) / (0.02 * sr)));
        for (size_t step = 1; step < 16; step += 2)
            for (size_t i = 0; i < thump.size(); ++i)
                x[step * sixteenth - static_cast<size_t> (0.06 * sr) + i] += thump[i];
    }
    if (held)
    {
        const auto ring = hits::voice (sr, static_cast<int> (x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += 0.3f * ring[i];
    }
    drv::HitAnalysis a;
    a.prepare (sr, 1920, drv::simd::best());
    drv::HitSettings settings { kanslighet, grid, {} };
    for (int s = 1; s < 16; s += 2)
        settings.target[s] = 0.16f;
    a.set (settings);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto clock = static_cast<int64_t> (i);
        a.write (x[i], low[i]);
        a.detect (x[i], clock, static_cast<double> (clock) / 24000.0, 1.0 / 24000.0);
    }
    return { a.records.items, a.records.items + a.records.count };
}

// With the transport playing, each sixteenth the groove moves whose attack
// the blind test missed is looked at where the input plays it: a quiet tick
// rising a little out of a bed of noise is found there and dated like any
// other onset, and so, behind a dark hit's tail, is one that rises above
// 3 kHz only; a step with nothing struck, a held sound, the stopped
// transport or a low sensitivity find nothing.
TEST (HitAnalysis, ALookAtEachMovedStepFindsAQuietAttackThere)
{
    // The attacks found on the odd steps (an assumed one is none of them).
    const auto odd = [] (const std::vector<drv::OnsetRecord>& records) {
        std::vector<const drv::OnsetRecord*> found;
        for (const auto& r : records)
            if (! r.assumed && static_cast<int64_t> (std::floor (4.0 * r.beat + 0.5)) % 2 != 0)
                found.push_back (&r);
        return found;
    };
    // A tick 0.12 of the loud ones: too small a rise for the blind test.
    EXPECT_TRUE (odd (lookAtSteps (false, 0.6f, 0.12f, false)).empty());
    const auto records = lookAtSteps (true, 0.6f, 0.12f, false);
    const auto looked = odd (records);
    ASSERT_EQ (looked.size(), 8u);
    // Dated within 1.5 ms through the noise.
    for (const auto* r : looked)
    {
        EXPECT_TRUE (r->looked);
        const double step = std::floor (4.0 * r->beat + 0.5);
        EXPECT_NEAR (static_cast<double> (r->time), step * sr / 8.0, 0.0015 * sr);
    }
    // Nothing struck on the odd steps, under a held sound.
    EXPECT_TRUE (odd (lookAtSteps (true, 0.6f, 0.0f, true)).empty());
    // Behind a dark hit's tail, which keeps the whole band falling, the
    // ticks rise above 3 kHz only; most of them rise enough there against
    // the fall.
    const auto behindTail = lookAtSteps (true, 0.6f, 0.12f, false, 4.0f);
    EXPECT_GE (std::count_if (behindTail.begin(), behindTail.end(), [] (const drv::OnsetRecord& r) { return r.looked; }), 5);
    // At sensitivity 0 the look asks a larger rise.
    EXPECT_LT (odd (lookAtSteps (true, 0.0f, 0.12f, false)).size(), 4u);
    // A ghost snare's shell leaks below 120 Hz and is still looked at; a
    // soft kick's body as loud there leaves the hit to the blind test and
    // the kick test.
    const auto shellRecords = lookAtSteps (true, 0.6f, 0.12f, false, 0.0f, { 0.04f, 0.0f });
    const auto shell = odd (shellRecords);
    EXPECT_EQ (std::count_if (shell.begin(), shell.end(), [] (const drv::OnsetRecord* r) { return r->looked; }), 8);
    EXPECT_TRUE (odd (lookAtSteps (true, 0.6f, 0.12f, false, 0.0f, { 0.0f, 0.04f })).empty());
}

// A kick's body below 120 Hz outweighs what the hit adds above it, or at
// least what it adds between 120 and 400 Hz, where toms and snares sound: a
// bright beater does not hide a kick, and a bass or an 808's long boom that
// already rang does not make a hat over it a kick, at any phase of the boom.
TEST (HitAnalysis, KickTestWeighsTheBodyAgainstWhatSoundsAbove)
{
    struct Case
    {
        const char* what;
        float body;      // 55 Hz body below 120 Hz, struck with the hit
        float ringing;   // 50 Hz bass already sounding before the hit
        float click;     // 4 kHz beater or hat burst
        float shell;     // 180 Hz tom or snare body
        bool kick;
        float boom = 0.0f;     // 45 Hz 808 boom struck 150 ms earlier, dying over half a second
        double boomPhase = 0.0; // its phase at the hit
    };
    for (const Case c : { Case { "kick", 0.5f, 0.0f, 0.2f, 0.0f, true },
                          Case { "kick with a bright beater", 0.4f, 0.0f, 0.8f, 0.0f, true },
                          Case { "quiet thump", 0.04f, 0.0f, 0.02f, 0.0f, false },
                          Case { "floor tom", 0.3f, 0.0f, 0.1f, 0.4f, false },
                          Case { "snare", 0.1f, 0.0f, 0.6f, 0.3f, false },
                          Case { "hat over a bass", 0.0f, 0.4f, 0.3f, 0.0f, false },
                          Case { "hat over a boom at its crest", 0.0f, 0.0f, 0.3f, 0.0f, false, 0.6f, 1.57 },
                          Case { "hat over a boom rising through zero", 0.0f, 0.0f, 0.3f, 0.0f, false, 0.6f, 0.0 },
                          Case { "hat 2.5 ms after the boom's zero", 0.0f, 0.0f, 0.3f, 0.0f, false, 0.6f, 0.71 },
                          Case { "hat 2.5 ms before the boom's zero", 0.0f, 0.0f, 0.3f, 0.0f, false, 0.6f, -0.71 } })
    {
        drv::HitAnalysis a;
        a.prepare (sr, 1920, drv::simd::best());
        const int before = 960;
        drv::OnsetRecord r;
        r.time = before;
        r.strength = 0.2f;
        for (int64_t t = 0; t <= before + a.describeAge; ++t)
        {
            const double s = static_cast<double> (t - before) / sr;
            const double decay = s >= 0.0 ? std::exp (-s / 0.015) : 0.0;
            const double low = c.body * decay * std::sin (hits::twoPi * 55.0 * s)
                               + c.ringing * std::sin (hits::twoPi * 50.0 * static_cast<double> (t) / sr)
                               + c.boom * std::exp (-(s + 0.15) / 0.5) * std::sin (hits::twoPi * 45.0 * s + c.boomPhase);
            const double mid = c.click * decay * decay * decay * std::sin (hits::twoPi * 4000.0 * s)
                               + c.shell * decay * std::sin (hits::twoPi * 180.0 * s);
            a.write (static_cast<float> (mid), static_cast<float> (low));
        }
        a.describeTiming (r, before + a.describeAge);
        EXPECT_EQ (r.kick, c.kick) << c.what;
        EXPECT_TRUE (r.decided);
        EXPECT_FLOAT_EQ (a.averageStrength, 0.01f + (0.2f - 0.01f) * 0.05f);
    }
}

TEST (HitAnalysis, BoxIsDescribedBeforeTheHitArrives)
{
    drv::HitAnalysis a;
    a.prepare (sr, 1920, drv::simd::best());
    // Unmoved or later hits: 2 ms before the look-ahead.
    EXPECT_EQ (a.boxAgeFor (0.0f), 1920 - 96);
    EXPECT_EQ (a.boxAgeFor (900.0f), 1920 - 96);
    // Earlier hits arrive sooner, but never before the timing description.
    EXPECT_EQ (a.boxAgeFor (-400.5f), 1920 - 400 - 96);
    EXPECT_EQ (a.boxAgeFor (-1536.0f), a.describeAge);
}
} // namespace

namespace
{
// Two bars at 120 BPM: a tick on every sixteenth over a bed of noise, the
// odd ones soft, and on the one of the first bar a loud sound decaying over
// the bar (`bright`: a crash's noise; otherwise a held chord's tone) under
// which the soft ticks do not rise at all. Run twice through the engine with
// the default groove moving the odd sixteenths.
int64_t assumedMovesUnder (bool bright, bool playing)
{
    corpus::Loop loop;
    loop.bpm = 120.0;
    const auto sixteenth = static_cast<size_t> (loop.samplesPerSixteenth());
    auto x = ticksOverNoise (32, sixteenth, 0.01f, 0.5f, 0.25f, 3);
    // A crash.
    hits::BrightNoise crash (5);
    std::vector<float> cover (16 * sixteenth);
    for (auto& c : cover)
        c = 0.5f * crash();
    if (! bright)
        cover = hits::voice (sr, static_cast<int> (cover.size()));
    for (size_t i = 0; i < cover.size(); ++i)
        x[i] += cover[i] * static_cast<float> (std::exp (-static_cast<double> (i) / (1.0 * sr)));
    loop.left = loop.right = x;
    auto p = hits::swingOnly (1);
    p.dravel = playing ? 1.0f : 0.0f;
    return corpus::runEngine (loop, p).assumedMoves;
}
} // namespace

// A soft hat the groove moves, which does not rise at all out of a crash's
// wash, is moved where the input has been heard to play that step lately;
// under a held chord, where a move would splice a tone, nothing is assumed.
TEST (HitAnalysis, AStepPlayedLatelyIsMovedUnderAWash)
{
    EXPECT_GE (assumedMovesUnder (true, true), 4);
    EXPECT_EQ (assumedMovesUnder (false, true), 0);
    EXPECT_EQ (assumedMovesUnder (true, false), 0);
}

namespace
{
// Two bars at 120 BPM over a bright wash of noise: a tick on every even
// sixteenth, and on every odd one a tambourine that shakes `shakeMs`
// before it strikes, its shake swelling from `from` to `to` of the wash's
// level. On the odd steps of the bar's first three beats a rim ticks with
// it as it begins, which tells where the input plays those places of the
// beat; on the fourth beat's the tambourine sounds alone. Through the
// engine with the default groove, the dates (ms from its step) of the
// marks on those lone tambourines in the second pass.
std::vector<double> loneTambourineDates (double shakeMs, float from, float to)
{
    corpus::Loop loop;
    loop.bpm = 120.0;
    const auto sixteenth = static_cast<size_t> (loop.samplesPerSixteenth());
    auto x = ticksOverNoise (32, sixteenth, 0.0f, 0.5f, 0.0f, 3);
    hits::BrightNoise bright (9);
    for (auto& v : x)
        v += 0.03f * bright();
    const auto shake = static_cast<size_t> (0.001 * shakeMs * sr);
    const auto rim = hits::tick (sr, 480, 4);
    for (size_t step = 1; step < 32; step += 2)
    {
        const size_t at = step * sixteenth;
        for (size_t i = 0; i < shake; ++i)
            x[at + i] += 0.03f * (from + (to - from) * static_cast<float> (i) / static_cast<float> (shake)) * bright();
        for (size_t i = 0; i < static_cast<size_t> (0.06 * sr); ++i)
            x[at + shake + i] += static_cast<float> (0.4 * bright() * std::exp (-static_cast<double> (i) / (0.012 * sr)));
        if (step % 16 < 12)
            for (size_t i = 0; i < rim.size(); ++i)
                x[at + i] += 0.4f * rim[i];
    }
    loop.left = loop.right = x;
    // The last strike is shown after the loop's end.
    const auto run = corpus::runEngine (loop, hits::swingOnly (1), nullptr, nullptr, static_cast<int64_t> (0.1 * sr));
    std::vector<double> dates;
    for (const auto& m : run.marks)
    {
        const double s = (m.sample - static_cast<double> (x.size())) / static_cast<double> (sixteenth);
        const double step = std::floor (s + 0.5);
        if (s > 0.0 && static_cast<int> (step) % 16 >= 13 && static_cast<int> (step) % 2 == 1)
            dates.push_back ((s - step) * static_cast<double> (sixteenth) * 1000.0 / sr);
    }
    return dates;
}
} // namespace

// A tambourine whose shake the wash hides is found at its strike; where the
// input plays its place on the grid it is dated where its shake began: a
// short shake at half the wash's level, and a shaker's longer swell, whose
// strike comes after the move assumed at its step was decided.
TEST (HitAnalysis, AStrikeWhoseShakeAWashHidesIsDatedAtItsStep)
{
    struct Shake
    {
        double ms;
        float from, to;
    };
    for (const Shake& shake : { Shake { 10.0, 0.5f, 0.5f }, Shake { 22.0, 0.2f, 1.5f } })
    {
        SCOPED_TRACE (shake.ms);
        const auto dates = loneTambourineDates (shake.ms, shake.from, shake.to);
        ASSERT_EQ (dates.size(), 4u);
        for (const double ms : dates)
            EXPECT_NEAR (ms, 0.0, 1.5);
    }
}

namespace
{
// Two bars at 120 BPM (a sixteenth is 6000 samples) over a bed of noise,
// the groove leaving every place straight: loud ticks on the even
// sixteenths and, on the odd ones, a stroke too quiet for the blind test
// `at` sixteenths after the step (`swell`: a shaker's shake swelling from
// the step into it). Where the analysis then expects the odd places.
float oddPlaceLearned (float at, bool stroke, bool swell)
{
    const auto sixteenth = static_cast<size_t> (sr / 8.0);
    auto x = ticksOverNoise (32, sixteenth, 0.05f, 1.0f, 0.0f, 11);
    x.resize (x.size() + sixteenth, 0.0f);
    const auto tick = hits::tick (sr, 480);
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const auto delay = static_cast<size_t> (at * static_cast<float> (sixteenth));
    for (size_t step = 1; step < 32 && stroke; step += 2)
    {
        for (size_t i = 0; i < tick.size(); ++i)
            x[step * sixteenth + delay + i] += 0.15f * tick[i];
        for (size_t i = 0; i < delay && swell; ++i)
            x[step * sixteenth + i] += 0.1f * static_cast<float> (i) / static_cast<float> (delay) * u (rng);
    }
    drv::HitAnalysis a;
    a.prepare (sr, 1920, drv::simd::best());
    a.set ({ 0.6f, true, {} });
    int64_t clock = 0;
    feed (a, x, clock);
    return a.timing.expected (33);
}
} // namespace

// A quiet stroke on a swung sixteenth teaches its place, though neither the
// blind test nor the look (which expects the place straight) finds it; a
// stroke on the straight place, none at all, or a shaker's strike swelling
// out of a shake begun at the step teaches none.
TEST (HitAnalysis, AQuietSwungStrokeTeachesItsPlace)
{
    EXPECT_NEAR (oddPlaceLearned (0.13f, true, false), 0.13f, 0.015f);
    EXPECT_NEAR (oddPlaceLearned (0.2f, true, false), 0.2f, 0.015f);
    EXPECT_EQ (oddPlaceLearned (0.0f, true, false), 0.0f);
    EXPECT_EQ (oddPlaceLearned (0.13f, false, false), 0.0f);
    EXPECT_EQ (oddPlaceLearned (0.13f, true, true), 0.0f);
}
