/*
 * Unit tests for the DSP building blocks, each checked on its own. The blocks are the power-of-two
 * delay line and a two-channel delay bank, the state-variable filter and the crossover built from
 * it, one-pole smoothing and the envelope follower, smoothstep and the dial's macro weights, the
 * hashed step random source, the random walk and the fixed-capacity list. Each test builds fresh
 * objects, feeds them known values and compares the result with a hand-worked number or with a
 * level measured by sineAmplitude. No test shares state with another.
 */
#include "dsp/Crossover.h"
#include "dsp/DelayBank.h"
#include "dsp/DelayLine.h"
#include "dsp/FixedList.h"
#include "dsp/MacroWeights.h"
#include "dsp/RandomWalk.h"
#include "dsp/Smoothing.h"
#include "dsp/StepRandom.h"
#include "dsp/Svf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
constexpr double pi = 3.14159265358979323846;

TEST (DelayLine, IntegerAndFractionalReadsAfterWrite)
{
    drv::DelayLine line;
    line.allocate (8);
    ASSERT_EQ (line.size(), 8);
    line.write (1.0f);
    line.write (2.0f);
    line.write (3.0f);
    // Delay 1 reads the most recent write, so after writing 1, 2, 3 the delays 1, 2 and 3 give 3,
    // 2 and 1.
    EXPECT_EQ (line.read (1), 3.0f);
    EXPECT_EQ (line.read (2), 2.0f);
    EXPECT_EQ (line.read (3), 1.0f);
    // Fractional reads interpolate linearly between neighbouring delays: 1.5 lies halfway between
    // 3 and 2, giving 2.5, and 2.25 lies a quarter of the way from 2 towards 1, giving 1.75.
    EXPECT_FLOAT_EQ (line.readFractional (1.5f), 2.5f);
    EXPECT_EQ (line.readFractional (2.0f), 2.0f);
    EXPECT_FLOAT_EQ (line.readFractional (2.25f), 1.75f);
}

TEST (DelayLine, WrapsWithTheMaskAndKeepsExactlySizeSamples)
{
    drv::DelayLine line;
    line.allocate (5); // rounds up to 8
    ASSERT_EQ (line.size(), 8);
    // Twenty-one writes into eight slots wrap more than twice, so only 14 to 21 remain and delay d
    // reads 22 - d.
    for (int i = 1; i <= 21; ++i)
        line.write (static_cast<float> (i));
    for (int d = 1; d <= 8; ++d)
        EXPECT_EQ (line.read (d), static_cast<float> (22 - d)) << "delay " << d;
    EXPECT_EQ (line.read (9), 21.0f); // a delay of the size wraps to 1 ... 8 again
    // 7.5 lies between delay 7 (15) and delay 8 (14), so the wrapped interpolation gives 14.5.
    EXPECT_FLOAT_EQ (line.readFractional (7.5f), 14.5f);
}

TEST (DelayLine, PowerOfTwoSizes)
{
    EXPECT_EQ (drv::pow2AtLeast (0.0), 1);
    EXPECT_EQ (drv::pow2AtLeast (8.0), 8);
    EXPECT_EQ (drv::pow2AtLeast (8.5), 16);
    // 2.5 s at 48 kHz plus 4 is 120004 samples, and the next power of two is 2^17 = 131072.
    EXPECT_EQ (drv::pow2AtLeast (2.5 * 48000.0 + 4.0), 131072);
}

TEST (Svf, GuardedCutoffIsLimitedBothWays)
{
    // The cutoff is held between 10 Hz and 0.45 of the rate, and 0.45 · 48000 = 21600. A negative
    // request lands on the floor too.
    EXPECT_EQ (drv::guardedCutoff (5.0f, 48000.0f), 10.0f);
    EXPECT_EQ (drv::guardedCutoff (-3.0f, 48000.0f), 10.0f);
    EXPECT_EQ (drv::guardedCutoff (30000.0f, 48000.0f), 21600.0f);
    EXPECT_EQ (drv::guardedCutoff (1000.0f, 48000.0f), 1000.0f);

    // The clamped 5 Hz must give bit-identical coefficients to asking for 10 Hz directly, so the
    // clamp happens before any coefficient is computed.
    drv::Svf guarded, exact;
    guarded.setCoefficients (drv::guardedCutoff (5.0f, 48000.0f), drv::butterworthK, 48000.0f);
    exact.setCoefficients (10.0f, drv::butterworthK, 48000.0f);
    EXPECT_EQ (guarded.g, exact.g);
    EXPECT_EQ (guarded.a1, exact.a1);
    EXPECT_EQ (guarded.a3, exact.a3);
}

// Steady-state amplitude of a filtered sine: settle for one second, then
// measure the RMS over the next second (a whole number of cycles).
template <typename Fn>
double sineAmplitude (double hz, double sampleRate, Fn&& filter)
{
    double sumSquares = 0.0;
    const int n = static_cast<int> (sampleRate);
    for (int i = 0; i < 2 * n; ++i)
    {
        const double y = filter (static_cast<float> (std::sin (2.0 * pi * hz * i / sampleRate)));
        if (i >= n)
            sumSquares += y * y;
    }
    // For a sine the mean square is half the squared peak, so sqrt(2 · mean square) recovers the
    // peak. A unit sine gives 1.
    return std::sqrt (2.0 * sumSquares / n);
}

TEST (Svf, ButterworthIsThreeDecibelsDownAtCutoff)
{
    // Two filters with equal coefficients, because each one keeps its own state and one object
    // cannot serve both outputs.
    drv::Svf low, high;
    low.setCoefficients (1000.0f, drv::butterworthK, 48000.0f);
    high.setCoefficients (1000.0f, drv::butterworthK, 48000.0f);
    // sqrt(0.5) ≈ 0.707 is the −3 dB point, within 2e-3 for both outputs at the 1 kHz cutoff.
    EXPECT_NEAR (sineAmplitude (1000.0, 48000.0, [&] (float x) { return low.lowPass (x); }), std::sqrt (0.5), 2e-3);
    EXPECT_NEAR (sineAmplitude (1000.0, 48000.0, [&] (float x) { return high.highPass (x); }), std::sqrt (0.5), 2e-3);
    EXPECT_NEAR (sineAmplitude (20.0, 48000.0, [&] (float x) { return low.lowPass (x); }), 1.0, 1e-3);
}

TEST (Crossover, BandsSumFlatAndSplitAtTheirFrequency)
{
    // The test frequencies lie on both sides of the 120 Hz split. For each one, the summed bands
    // must keep unit amplitude within 2e-3.
    for (const double hz : { 25.0, 120.0, 400.0, 3000.0, 15000.0 })
    {
        drv::Crossover x;
        x.prepare (120.0f, 48000.0f);
        EXPECT_NEAR (sineAmplitude (hz, 48000.0, [&] (float in) {
                         float lo = 0.0f, hi = 0.0f;
                         x.split (in, lo, hi);
                         return lo + hi;
                     }),
                     1.0, 2e-3)
            << hz << " Hz";
    }
    // Linkwitz–Riley: each band is 6 dB down at the crossover frequency.
    drv::Crossover x;
    x.prepare (120.0f, 48000.0f);
    EXPECT_NEAR (sineAmplitude (120.0, 48000.0, [&] (float in) {
                     float lo = 0.0f, hi = 0.0f;
                     x.split (in, lo, hi);
                     return lo;
                 }),
                 0.5, 2e-3);
}

TEST (Crossover, FrequencyIsLimitedAtLowSampleRates)
{
    drv::Crossover x;
    // 20 kHz cannot be used at 22050 Hz, so the crossover falls back to 0.45 · 22050 = 9922.5 Hz.
    // Two of its filters must match a Butterworth Svf set to that frequency.
    x.prepare (20000.0f, 22050.0f);
    drv::Svf expected;
    expected.setCoefficients (0.45f * 22050.0f, drv::butterworthK, 22050.0f);
    EXPECT_EQ (x.lowA.g, expected.g);
    EXPECT_EQ (x.highB.a1, expected.a1);
}

TEST (Smoothing, FollowerAttacksOnRiseAndReleasesOnEqualOrFall)
{
    drv::Follower f;
    f.attack = 0.5f;
    f.release = 0.25f;
    f.state = 0.4f;
    // A rise uses attack: 0.4 + 0.5 · (0.8 − 0.4) = 0.6. A fall uses release: 0.6 + 0.25 · (0.2 −
    // 0.6) = 0.5.
    EXPECT_FLOAT_EQ (f.process (0.8f), 0.6f);  // rise: attack
    EXPECT_FLOAT_EQ (f.process (0.6f), 0.6f);  // equal: release, no change
    EXPECT_FLOAT_EQ (f.process (0.2f), 0.5f);  // fall: release
}

TEST (Smoothing, CoefficientsFollowTheirDefinitions)
{
    // 1 ms at 48 kHz is 48 samples, so the coefficient is 1 − e^(−1/48).
    EXPECT_FLOAT_EQ (drv::timeCoefficient (0.001, 48000.0), static_cast<float> (1.0 - std::exp (-1.0 / 48.0)));
    EXPECT_FLOAT_EQ (drv::frequencyCoefficient (90.0, 48000.0),
                     static_cast<float> (1.0 - std::exp (-2.0 * pi * 90.0 / 48000.0)));
    // Above 0.49 of the rate the frequency is held there.
    EXPECT_EQ (drv::frequencyCoefficient (30000.0, 48000.0), drv::frequencyCoefficient (0.49 * 48000.0, 48000.0));

    drv::OnePole p;
    // Forty-eight steps of the 1 ms coefficient towards 1, starting from the default state, cover
    // one time constant and should reach 1 − e^(−1) ≈ 0.632.
    for (int i = 0; i < 48; ++i)
        p.process (1.0f, drv::timeCoefficient (0.001, 48000.0));
    EXPECT_NEAR (p.state, 1.0 - std::exp (-1.0), 1e-4); // one time constant
}

TEST (Smoothing, SmoothstepAndMacroWeights)
{
    EXPECT_EQ (drv::smoothstep (-1.0f), 0.0f);
    EXPECT_EQ (drv::smoothstep (0.5f), 0.5f);
    EXPECT_EQ (drv::smoothstep (2.0f), 1.0f);
    // 3x² − 2x³ at 0.25 is 0.1875 − 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ (drv::smoothstep (0.25f), 0.15625f);

    const auto closed = drv::macroWeights (0.0f);
    const auto open = drv::macroWeights (1.0f);
    // A closed dial silences every family and a fully open dial gives every family full weight.
    for (const auto& [w, expected] : { std::pair { &closed, 0.0f }, std::pair { &open, 1.0f } })
    {
        EXPECT_EQ (w->swingWeight, expected);
        EXPECT_EQ (w->motionWeight, expected);
        EXPECT_EQ (w->throwWeight, expected);
        EXPECT_EQ (w->roomWeight, expected);
        EXPECT_EQ (w->loopWeight, expected);
        EXPECT_EQ (w->iceWeight, expected);
    }
    // The families come in one after another.
    const auto half = drv::macroWeights (0.5f);
    EXPECT_EQ (half.swingWeight, 1.0f);
    EXPECT_GT (half.motionWeight, half.throwWeight);
    EXPECT_GT (half.throwWeight, half.roomWeight);
    EXPECT_GT (half.roomWeight, half.loopWeight);
    EXPECT_EQ (half.loopWeight, 0.0f);
    EXPECT_EQ (half.iceWeight, 0.0f);
}

TEST (StepRandom, RepeatableInRangeAndSaltSeparated)
{
    EXPECT_EQ (drv::hash32 (0u), 0u);
    EXPECT_NE (drv::hash32 (1u), drv::hash32 (2u));

    std::set<float> values;
    double sum = 0.0;
    // A thousand steps, negative ones included, must be repeatable and lie in [0, 1). More than
    // 990 distinct values and a mean near 0.5 show they spread evenly.
    for (int64_t n = -500; n < 500; ++n)
    {
        const float v = drv::stepRandom (n, drv::engineSeed, drv::salt::weakHit);
        EXPECT_EQ (v, drv::stepRandom (n, drv::engineSeed, drv::salt::weakHit));
        EXPECT_GE (v, 0.0f);
        EXPECT_LT (v, 1.0f);
        values.insert (v);
        sum += v;
    }
    EXPECT_GT (values.size(), 990u);
    EXPECT_NEAR (sum / 1000.0, 0.5, 0.05);

    // Changing only the salt gives an unrelated sequence.
    int same = 0;
    double product = 0.0;
    for (int64_t n = 0; n < 1000; ++n)
    {
        const float a = drv::stepRandom (n, drv::engineSeed, drv::salt::weakHit);
        const float b = drv::stepRandom (n, drv::engineSeed, drv::salt::throwHit);
        same += a == b;
        // The sum of products of the centred values estimates the covariance of the two salted
        // sequences, which should average near zero.
        product += (a - 0.5) * (b - 0.5);
    }
    EXPECT_LT (same, 3);
    EXPECT_NEAR (product / 1000.0, 0.0, 0.01); // uncorrelated
    // Steps are truncated to 32 bits.
    EXPECT_EQ (drv::stepRandom (int64_t { 1 } << 32, drv::engineSeed, 7u), drv::stepRandom (0, drv::engineSeed, 7u));
}

TEST (RandomWalk, GlidesContinuouslyBetweenValuesInRange)
{
    drv::RandomWalk w;
    w.reset (0xdf9d15b8u, 0.6792448f, 0.7469813f, 0.01f);
    // The first step starts at the second argument given to reset.
    float last = w.step();
    EXPECT_NEAR (last, 0.6792448f, 1e-3f);
    for (int i = 0; i < 100000; ++i)
    {
        const float v = w.step();
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
        // A raised-cosine glide over 100 samples never jumps more than π/200 · 2.
        ASSERT_LT (std::abs (v - last), 0.035f) << "sample " << i;
        last = v;
    }
}

TEST (RandomWalk, SameSeedSameWalk)
{
    drv::RandomWalk a, b;
    a.reset (0xf329f90du, -0.0758191f, 0.8997184f, 0.1f);
    b.reset (0xf329f90du, -0.0758191f, 0.8997184f, 0.1f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a.step(), b.step());
    // After a thousand steps the target no longer equals the one passed to reset, so the walk has
    // moved on to new targets.
    EXPECT_NE (a.target, 0.8997184f);
}

TEST (FixedList, DropsWhenFullAndRemovesBySwap)
{
    drv::FixedList<int, 3> list;
    EXPECT_TRUE (list.push (1));
    EXPECT_TRUE (list.push (2));
    EXPECT_TRUE (list.push (3));
    // A fourth push into a three-slot list fails, returns false and leaves the count at 3.
    EXPECT_FALSE (list.push (4));
    EXPECT_EQ (list.count, 3);
    // Removing slot 0 moves the last element, 3, into it, so order is not kept. The list is then
    // [3, 2], and popFront leaves [2].
    list.removeSwapLast (0);
    EXPECT_EQ (list[0], 3);
    EXPECT_EQ (list.count, 2);
    list.popFront();
    EXPECT_EQ (list[0], 2);
    EXPECT_EQ (list.count, 1);
}
} // namespace

// The reswing and tape read: a sine read at any fraction of a sample keeps its
// level within 1 dB up to 16 kHz, and a whole delay reads the stored sample.
TEST (WidebandRead, KeepsTheTrebleAtEveryFractionAndIsExactAtWholeDelays)
{
    constexpr double rate = 48000.0;
    for (const double hz : { 1000.0, 8000.0, 12000.0, 16000.0 })
        for (const float fraction : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.93f })
        {
            // Two channels carry x and −x, so the test checks both lanes of one read.
            drv::DelayBank<2> bank;
            bank.allocate (256);
            double in = 0.0, out2 = 0.0;
            for (int i = 0; i < 2000; ++i)
            {
                const auto x = static_cast<float> (std::sin (6.283185307179586 * hz * i / rate));
                bank.write ({ x, -x });
                float out[2];
                bank.readWideband (drv::DelayLine::split (20.0f + fraction), out);
                // At a whole delay of 20, the wideband read must equal the plain integer read
                // exactly on each channel.
                if (fraction == 0.0f)
                {
                    ASSERT_EQ (out[0], bank.read (0, 20));
                    ASSERT_EQ (out[1], bank.read (1, 20));
                }
                // The first 200 samples are skipped so the line's start-up does not count towards
                // the level.
                if (i >= 200)
                {
                    in += static_cast<double> (x) * x;
                    out2 += static_cast<double> (out[0]) * out[0];
                }
            }
            // The output-to-input power ratio in dB must lie between −1 and +0.3 for every
            // frequency and fraction.
            const double db = 10.0 * std::log10 (out2 / in);
            EXPECT_GT (db, -1.0) << hz << " Hz at " << fraction;
            EXPECT_LT (db, 0.3) << hz << " Hz at " << fraction;
        }
}
