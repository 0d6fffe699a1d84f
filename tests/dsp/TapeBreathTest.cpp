/*
 * Checks a tape delay and a breath filter from outside, by pushing impulses and sines through
 * their step methods and reading where and how loudly they come out. The tape tests cover four
 * cases: the fixed delay when nothing modulates, a per-bar lean that must follow the bar's
 * stepRandom draw, the lean's zero on each downbeat and peak at mid-bar, and the clamp on the
 * summed offset. The breath tests cover the bypass at low amounts, the breath curve over a phrase,
 * and that the first active samples still pass.
 */
#include "dsp/BreathFilter.h"
#include "dsp/StepRandom.h"
#include "dsp/Tape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// 120 bpm is two beats a second, so each sample moves the position by 2 / 48000 beats and a
// four-beat bar spans 96000 samples.
constexpr double beatsPerSample = 120.0 / 60.0 / rate; // 120 bpm

// Index of the largest magnitude in a response.
int peakIndex (const std::vector<float>& y)
{
    // Only a strictly larger magnitude replaces best, so a tie keeps the earlier index.
    int best = 0;
    for (int i = 1; i < static_cast<int> (y.size()); ++i)
        if (std::abs (y[static_cast<size_t> (i)]) > std::abs (y[static_cast<size_t> (best)]))
            best = i;
    return best;
}

TEST (Tape, WithoutDepthItIsAFixedDelayOfOneSampleLessThanTheCentre)
{
    // With the first three settings at zero, both values of the fourth must give the same delay.
    for (const float weight : { 0.0f, 1.0f })
    {
        drv::Tape tape;
        tape.prepare (rate, 480, drv::simd::best());
        tape.set ({ 0.0f, 0.0f, 0.0f, weight });
        std::vector<float> outL, outR;
        for (int i = 0; i < 2000; ++i)
        {
            float l = i == 100 ? 1.0f : 0.0f;
            float r = i == 300 ? -1.0f : 0.0f;
            // The position starts at 7.3 beats, off any bar line, so the fixed delay cannot depend
            // on where the bar starts.
            tape.step (l, r, 7.3 + i * beatsPerSample);
            outL.push_back (l);
            outR.push_back (r);
        }
        EXPECT_EQ (outL[100 + 479], 1.0f) << "weight " << weight;
        EXPECT_EQ (outR[300 + 479], -1.0f) << "weight " << weight;
        // 100 + 479 = 579: the impulse must land whole at that one sample and not be spread over
        // its neighbours.
        EXPECT_EQ (peakIndex (outL), 579);
    }
}

TEST (Tape, BarLeanIsZeroOnEveryDownbeatAndChangesSignOnlyAtBarLines)
{
    drv::Tape tape;
    tape.prepare (rate, 480, drv::simd::best());
    tape.set ({ 0.0f, 0.0f, 1.0f, 1.0f });
    const int samplesPerBar = 96000;
    float maxSeen = 0.0f;
    for (int bar = 0; bar < 6; ++bar)
    {
        // bar runs 0 to 5, so the bars tested are -2 to 3, each four beats long.
        const double start = 4.0 * (bar - 2); // crosses zero into negative bars too
        // The same draw, times two minus one, gives the sign that every sample of the bar after
        // its downbeat must share.
        const float expectedOffset = drv::stepRandom (bar - 2, drv::engineSeed, drv::salt::barOffset) * 2.0f - 1.0f;
        for (int i = 0; i < samplesPerBar; i += 250)
        {
            const float ms = tape.advance (start + i * beatsPerSample);
            if (i == 0)
                EXPECT_EQ (ms, 0.0f) << "downbeat of bar " << bar - 2;
            else
                EXPECT_TRUE (ms * expectedOffset > 0.0f) << "sign follows the bar's draw";
            // The lean is bounded by 4 ms times the draw's size; for a draw of -0.5, by 2 ms.
            EXPECT_LE (std::abs (ms), 4.0f * std::abs (expectedOffset) + 1e-5f);
            maxSeen = std::max (maxSeen, std::abs (ms));
        }
        // Two beats in is half a four-beat bar, where the lean must equal the full 4 ms times the
        // draw.
        const float mid = tape.advance (start + 2.0);
        EXPECT_NEAR (mid, 4.0f * expectedOffset, 1e-5f) << "largest at mid-bar";
    }
    EXPECT_GT (maxSeen, 1.0f);
}

TEST (Tape, OffsetIsClampedToEightAndAHalfMilliseconds)
{
    for (const float sign : { 1.0f, -1.0f })
    {
        drv::Tape tape;
        tape.prepare (rate, 480, drv::simd::best());
        // Every modulator at its extreme: 4 + 0.64 + 4.5 ms would be 9.14 ms.
        tape.bar = 0;
        tape.barOffset = sign;
        tape.wow.previous = tape.wow.target = sign;
        tape.drift.previous = tape.drift.target = sign;
        tape.set ({ 1.0f, 1.0f, 1.0f, 1.0f });

        std::vector<float> out;
        for (int i = 0; i < 2000; ++i)
        {
            float l = i == 500 ? 1.0f : 0.0f;
            float r = l;
            // Mid-bar, where the lean is largest.
            tape.step (l, r, 2.0 + i * 1.0e-9);
            out.push_back (l);
        }
        // 8.5 ms at 48 kHz is 408 samples around the 479-sample centre.
        const int expected = 500 + 479 + static_cast<int> (sign * 408.0f);
        // For sign 1 the peak is at 500 + 479 + 408 = 1387; for sign -1 it is at 571.
        EXPECT_EQ (peakIndex (out), expected) << "sign " << sign;
        EXPECT_NEAR (out[static_cast<size_t> (expected)], 1.0f, 1e-3f);
    }
}

// Mean square of a 5 kHz sine through the filter over one coefficient-stable stretch.
float breathEnergy (drv::BreathFilter& filter, double ppqStart, float amount)
{
    double sum = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        float l = std::sin (2.0f * 3.14159265f * 5000.0f * static_cast<float> (i) / 48000.0f);
        float r = l;
        filter.set ({ amount, 4 });
        // The position moves only 1e-7 beats a sample, 0.00048 over the whole run, so the breath
        // stays put while the energy is measured.
        filter.step (l, r, ppqStart + i * 1.0e-7);
        // Only the last 2400 samples are summed, so the filter's settling is left out; an
        // untouched full-scale sine would give 0.5.
        if (i >= 2400)
            sum += static_cast<double> (l) * l;
    }
    return static_cast<float> (sum / 2400.0);
}

TEST (BreathFilter, AtOrBelowTheThresholdThePairAndStatesAreUntouched)
{
    drv::BreathFilter filter;
    filter.prepare (rate, drv::simd::best());
    float l = 0.5f, r = -0.25f;
    filter.set ({ 1.0f, 8 });
    filter.step (l, r, 0.0); // one active sample leaves state behind
    // This copies the whole filter, so its counter and states can be compared after the calls
    // below.
    const auto before = filter;
    for (const float amount : { 0.001f, 0.0f, -1.0f })
    {
        float x = 0.7f, y = -0.3f;
        filter.set ({ amount, 8 });
        filter.step (x, y, 3.0);
        EXPECT_EQ (x, 0.7f);
        EXPECT_EQ (y, -0.3f);
    }
    EXPECT_EQ (filter.counter, before.counter);
    EXPECT_EQ (filter.low.ic1.left(), before.low.ic1.left());
    EXPECT_EQ (filter.high.ic2.right(), before.high.ic2.right());
}

TEST (BreathFilter, FourBarPhraseBreathesOverSixteenBeats)
{
    // A four-bar phrase is 16 beats: 0 at its ends, 1 at its middle, and -8 reads like 8, so
    // positions before zero wrap.
    EXPECT_NEAR (drv::BreathFilter::breath (0.0, 4), 0.0f, 1e-6f);
    EXPECT_NEAR (drv::BreathFilter::breath (4.0, 4), 0.5f, 1e-6f);
    EXPECT_NEAR (drv::BreathFilter::breath (8.0, 4), 1.0f, 1e-6f);
    EXPECT_NEAR (drv::BreathFilter::breath (16.0, 4), 0.0f, 1e-6f);
    EXPECT_NEAR (drv::BreathFilter::breath (24.0, 4), 1.0f, 1e-6f);
    EXPECT_NEAR (drv::BreathFilter::breath (-8.0, 4), 1.0f, 1e-6f);
    // A phrase below two bars counts as one bar.
    EXPECT_NEAR (drv::BreathFilter::breath (2.0, 1), 1.0f, 1e-6f);

    // Closed and dark at the boundary (low-pass near 625 Hz), open in the middle.
    drv::BreathFilter filter;
    filter.prepare (rate, drv::simd::best());
    // Beat 16 is a phrase boundary, where breath is 0; beat 24 is mid-phrase, where breath is 1.
    const float closed = breathEnergy (filter, 16.0, 1.0f);
    const float open = breathEnergy (filter, 24.0, 1.0f);
    EXPECT_LT (closed, 0.002f);
    EXPECT_GT (open, 0.4f);
}

TEST (BreathFilter, FirstActiveSamplesPassWhileCoefficientsAreStillUnset)
{
    drv::BreathFilter filter;
    filter.prepare (rate, drv::simd::best());
    double sum = 0.0;
    for (int i = 0; i < 15; ++i)
    {
        float l = 0.5f;
        float r = l;
        filter.set ({ 0.5f, 8 });
        filter.step (l, r, 8.0);
        sum += std::abs (l);
    }
    // Fifteen untouched samples of 0.5 would sum to 7.5; above 1.0 needs more than two samples'
    // worth to come through.
    EXPECT_GT (sum, 1.0);
}
} // namespace
