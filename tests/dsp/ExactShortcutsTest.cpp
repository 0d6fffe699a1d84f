#include "dsp/Crossover.h"
#include "dsp/DelayBank.h"
#include "dsp/DelayLine.h"
#include "dsp/GridIndex.h"
#include "dsp/HitBox.h"
#include "dsp/Limiter.h"
#include "dsp/Pair.h"
#include "dsp/PlainPitch.h"
#include "dsp/RandomWalk.h"
#include "dsp/Smoothing.h"
#include "dsp/Svf.h"
#include "dsp/TurnSine.h"

#include "dsp/HitSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The split read must give exactly what the ceiling-based form gives.
float ceilingRead (const drv::DelayLine& line, float delay)
{
    const float whole = std::ceil (delay);
    const float t = whole - delay;
    const auto a = line.read (static_cast<int32_t> (whole));
    const auto b = line.read (static_cast<int32_t> (whole) - 1);
    return a + (b - a) * t;
}

TEST (DelayLineSplit, MatchesTheCeilingFormExactly)
{
    drv::DelayLine line;
    line.allocate (262144.0);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    for (int i = 0; i < 300000; ++i)
        line.write (sample (random));

    std::uniform_real_distribution<float> anywhere (1.0f, 262000.0f);
    std::vector<float> delays { 1.0f, 1.5f, 2.0f, 218.18182f, 18016.3f, 262143.0f, std::nextafter (7.0f, 8.0f),
                                std::nextafter (7.0f, 6.0f), 0.25f };
    for (int i = 0; i < 100000; ++i)
        delays.push_back (anywhere (random));
    for (const float d : delays)
    {
        const auto s = drv::DelayLine::split (d);
        EXPECT_EQ (static_cast<float> (s.whole), std::ceil (d)) << d;
        ASSERT_EQ (line.readFractional (d), ceilingRead (line, d)) << d;
    }
}

// Three lines sharing one index read exactly what three separate lines read,
// through several wraps of the ring.
TEST (DelayBank, ReadsExactlyWhatSeparateLinesRead)
{
    drv::DelayBank<3> bank;
    bank.allocate (1000.0);
    drv::DelayLine lines[3];
    for (auto& line : lines)
        line.allocate (1000.0);
    ASSERT_EQ (bank.size(), lines[0].size());

    std::mt19937 random (9);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f), delay (1.0f, 1019.0f);
    for (int i = 0; i < 5000; ++i)
    {
        const float frame[3] { sample (random), sample (random), sample (random) };
        bank.write (frame);
        for (int c = 0; c < 3; ++c)
            lines[c].write (frame[c]);
        for (int c = 0; c < 3; ++c)
        {
            const float d = delay (random);
            ASSERT_EQ (bank.readFractional (c, d), lines[c].readFractional (d)) << i << " " << c << " " << d;
            const auto whole = static_cast<int32_t> (d);
            ASSERT_EQ (bank.read (c, whole), lines[c].read (whole)) << i << " " << c << " " << whole;
        }
    }
}

TEST (GridIndex, MatchesTheFloorOnBothSidesOfZero)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> beats (-1.0e6, 1.0e6);
    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 15.5, -15.5, 1.0e-300, -1.0e-300, 4.0 * 123456.0,
                                 std::nextafter (-3.0, 0.0), std::nextafter (-3.0, -4.0), std::nextafter (64.0, 0.0) };
    for (int i = 0; i < 100000; ++i)
        values.push_back (beats (random));
    for (const double x : values)
        ASSERT_EQ (drv::floorIndex (x), static_cast<int64_t> (std::floor (x))) << x;
}

// Frames of every kind of hit, and of noise, at lengths around the ones the
// analysis uses (including lag counts that are not whole batches).
std::vector<std::vector<float>> pitchFrames (double sr)
{
    const int length = static_cast<int> (0.2 * sr);
    std::vector<std::vector<float>> frames { hits::click (sr, length), hits::tick (sr, length),
                                             hits::voice (sr, length), hits::tone (sr, length),
                                             hits::tone (sr, length, 97.0), hits::tone (sr, length, 410.0),
                                             hits::noise (sr, length), hits::darkNoise (sr, length, 9000.0, 4) };
    for (auto& f : frames)
        f.erase (f.begin(), f.begin() + static_cast<long> (0.004 * sr));
    return frames;
}

TEST (HitBoxShortcuts, PitchSearchGivesExactlyThePlainLagByLagAnswer)
{
    for (const double sr : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (const auto& frame : pitchFrames (sr))
            for (const double seconds : { 0.015, 0.02, 0.026, 0.031, 0.038, 0.05, 0.12 })
            {
                const auto n = static_cast<int32_t> (seconds * sr) + 3;
                const auto rate = static_cast<float> (sr);
                const auto f = drv::measureBox (frame.data(), n, rate, drv::simd::best());
                // The search reads the frame's body, its last samples.
                const int32_t body = drv::pitchBodyLength (n, rate);
                const auto plain = drv::plainPitch (frame.data() + (n - body), body, rate);
                ASSERT_EQ (f.pitched, plain.found) << sr << " " << n;
                EXPECT_EQ (f.periodicity, plain.periodicity) << sr << " " << n;
                EXPECT_EQ (f.f0, plain.f0) << sr << " " << n;
            }
}

TEST (HitBoxShortcuts, SortingWithoutThePitchOfUnheldFramesGivesTheSameBox)
{
    int held = 0, unheld = 0;
    for (const double sr : { 44100.0, 48000.0 })
        for (const auto& frame : pitchFrames (sr))
            for (const double seconds : { 0.01, 0.03, 0.038, 0.1 })
            {
                const auto n = static_cast<int32_t> (seconds * sr);
                const auto rate = static_cast<float> (sr);
                const auto f = drv::measureBox (frame.data(), n, rate, drv::simd::best());
                (f.held ? held : unheld)++;
                EXPECT_EQ (drv::boxOf (frame.data(), n, rate, drv::simd::best()), drv::classifyBox (f, rate)) << sr << " " << n;
            }
    EXPECT_GT (held, 0);
    EXPECT_GT (unheld, 0);
}

// The crossover's low-pass pair in double precision: the exact answer both
// float forms approximate.
struct ExactLowPass
{
    double ic1[2] {}, ic2[2] {}, a1 = 0.0, a2 = 0.0, a3 = 0.0;

    explicit ExactLowPass (double sr)
    {
        const double g = std::tan (3.14159265358979323846 * 120.0 / sr);
        a1 = 1.0 / (1.0 + g * (g + 1.4142135));
        a2 = g * a1;
        a3 = g * a2;
    }

    double process (double x)
    {
        for (int i = 0; i < 2; ++i)
        {
            const double u = x - ic2[i];
            const double band = a1 * ic1[i] + a2 * u;
            const double low = ic2[i] + a2 * ic1[i] + a3 * u;
            ic1[i] = 2.0 * band - ic1[i];
            ic2[i] = 2.0 * low - ic2[i];
            x = low;
        }
        return x;
    }
};

// One low-pass pair on L + R in place of one per channel: the high bands, the
// low band of the sum and the dry pair's phase come out exactly as their own
// filters give them, and the summed low band is as close to the exact one as
// the sum of the two channels' low bands is.
TEST (MonoLowSplit, SummedLowBandMatchesTheTwoChannelSplitToFloatPrecision)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        const auto length = static_cast<int> (4.0 * sr);
        std::vector<float> left = hits::noise (sr, length, 3), right = hits::darkNoise (sr, length, 300.0, 9);
        const auto tone = hits::tone (sr, length, 55.0);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] += tone[i] + (i % 24000 < 2400 ? 0.9f * std::sin (0.0065f * static_cast<float> (i)) : 0.0f);
            right[i] = 0.7f * right[i] + 0.5f * left[i];
        }

        const auto rate = static_cast<float> (sr);
        drv::Crossover splitL, splitR;
        splitL.prepare (120.0f, rate);
        splitR.prepare (120.0f, rate);
        drv::MonoLowSplit split, pairSplit;
        split.prepare (120.0f, rate);
        pairSplit.prepare (120.0f, rate);
        // Each lane of the shared sections must step exactly as its own filter.
        drv::Svf lowA, lowB;
        for (auto* s : { &lowA, &lowB })
            s->setCoefficients (120.0f, drv::butterworthK, rate);
        drv::CrossoverPhase phase;
        phase.prepare (120.0f, rate);
        ExactLowPass exact (sr);
        double worstPair = 0.0, worstMono = 0.0, worstBetween = 0.0, peak = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            float lowL, highL, lowR, highR, lowSum, monoHighL, monoHighR;
            splitL.split (left[i], lowL, highL);
            splitR.split (right[i], lowR, highR);
            const drv::Pair dry = split.splitWithPhase (left[i], right[i], lowSum, monoHighL, monoHighR);
            ASSERT_EQ (monoHighL, highL);
            ASSERT_EQ (monoHighR, highR);
            ASSERT_EQ (lowSum, lowB.lowPass (lowA.lowPass (left[i] + right[i])));
            float pairLowSum;
            const drv::Pair high = pairSplit.split (left[i], right[i], pairLowSum);
            ASSERT_EQ (high.left(), highL);
            ASSERT_EQ (high.right(), highR);
            ASSERT_EQ (pairLowSum, lowSum);
            ASSERT_TRUE (drv::isZero (high - drv::Pair (highL, highR))); // spare lanes zero
            const drv::Pair plainDry = phase.process (drv::Pair (left[i], right[i]));
            ASSERT_EQ (dry.left(), plainDry.left());
            ASSERT_EQ (dry.right(), plainDry.right());
            const double truth = exact.process (static_cast<double> (left[i]) + right[i]);
            peak = std::max (peak, std::abs (truth));
            worstPair = std::max (worstPair, std::abs ((lowL + lowR) - truth));
            worstMono = std::max (worstMono, std::abs (lowSum - truth));
            worstBetween = std::max (worstBetween, static_cast<double> (std::abs (lowSum - (lowL + lowR))));
        }
        EXPECT_LT (worstMono, 2.0 * worstPair + 1.0e-7) << sr;
        EXPECT_LT (worstBetween, 1.0e-5 * peak) << sr;
    }
}

// A run through the pipeline (both sections in one step, a sample apart)
// gives every sample's dry pair and bands as splitWithPhase does, and runs
// of any length, one sample included, continue from each other's states.
TEST (MonoLowSplit, PipelinedRunsGiveThePlainStepsBitForBit)
{
    const double sr = 48000.0;
    const int samples = 24000;
    const auto length = static_cast<size_t> (samples);
    std::vector<float> left = hits::noise (sr, samples, 5), right = hits::darkNoise (sr, samples, 300.0, 2);
    const auto tone = hits::tone (sr, samples, 70.0);
    for (size_t i = 0; i < length; ++i)
    {
        left[i] += tone[i];
        right[i] = 0.6f * right[i] - 0.4f * left[i];
    }
    drv::MonoLowSplit plain, piped;
    plain.prepare (120.0f, 48000.0f);
    piped.prepare (120.0f, 48000.0f);
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    const std::array<size_t, 7> runs { 1, 2, 3, 64, 511, 1000, 1 };
    size_t i = 0;
    for (size_t run = 0; i < length; ++run)
    {
        const size_t n = std::min (length - i, runs[run % runs.size()]);
        std::vector<drv::Pair> dry (n);
        std::vector<drv::MonoLowSplit::Bands> bands (n);
        drv::MonoLowSplit::Pipeline pipe (piped);
        dry[0] = pipe.start (left[i], right[i]);
        for (size_t j = 1; j < n; ++j)
            dry[j] = pipe.step (left[i + j], right[i + j], bands[j - 1]);
        bands[n - 1] = pipe.finish();
        for (size_t j = 0; j < n; ++j, ++i)
        {
            drv::MonoLowSplit::Bands want;
            const drv::Pair wantDry = plain.splitWithPhase (left[i], right[i], want.lowSum, want.highL, want.highR);
            ASSERT_TRUE (same (bands[j].highL, want.highL) && same (bands[j].highR, want.highR)
                         && same (bands[j].lowSum, want.lowSum) && same (dry[j].left(), wantDry.left())
                         && same (dry[j].right(), wantDry.right()))
                << "sample " << i << ", run of " << n;
        }
    }
}

// Loud bursts far over the ceiling, quiet stretches, channels of equal size
// and one channel silent: the pair form gives the plain form's every sample.
TEST (LimiterPairForm, GivesExactlyThePlainTwoRingLimiter)
{
    drv::Limiter limiter, plain;
    limiter.prepare (48000.0);
    plain.prepare (48000.0);
    const auto noise = hits::noise (48000.0, 96000, 21);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        const float level = (i / 4000) % 3 == 0 ? 6.0f : (i / 4000) % 3 == 1 ? 0.5f : 0.0f;
        const float l = level * noise[i];
        const float r = i % 9000 < 300 ? 0.0f : (i % 5 == 0 ? -l : 0.8f * l);
        const drv::Pair out = limiter.step (drv::Pair (l, r));
        float plainL, plainR;
        plain.step (l, r, plainL, plainR);
        ASSERT_EQ (out.left(), plainL) << i;
        ASSERT_EQ (out.right(), plainR) << i;
        ASSERT_EQ (limiter.quietFrames, plain.quietFrames) << i;
    }
}

// The polynomial sines against the library's double sin and cos over the
// whole phase range, ends and folds included.
TEST (TurnSine, WithinFloatPrecisionOfTheLibrary)
{
    constexpr double pi = 3.14159265358979323846;
    double worstTurn = 0.0, worstHalf = 0.0, worstCos = 0.0;
    for (int i = 0; i <= 1 << 20; ++i)
    {
        const float p = static_cast<float> (i) / static_cast<float> (1 << 20);
        const double exact = p;
        worstTurn = std::max (worstTurn, std::abs (drv::sinTurn (p) - std::sin (2.0 * pi * exact)));
        worstHalf = std::max (worstHalf, std::abs (drv::sinHalfTurn (p) - std::sin (pi * exact)));
        worstCos = std::max (worstCos, std::abs (drv::cosHalfTurn (p) - std::cos (pi * exact)));
    }
    // About half a float step of 1 (6e-8) and the fit's 4e-9.
    EXPECT_LT (worstTurn, 8.0e-8);
    EXPECT_LT (worstHalf, 8.0e-8);
    EXPECT_LT (worstCos, 8.0e-8);
}

// The walk's glide against the same walk with the per-sample float cosine and
// against the exact glide: it agrees with the float form to its rounding and
// is no further from the exact value.
TEST (RandomWalk, GlideIsTheCosineGlideToFloatPrecision)
{
    drv::RandomWalk walk;
    walk.reset (0xdf9d15b8u, 0.6792448f, 0.7469813f, static_cast<float> (0.31 / 48000.0));
    double worstFloat = 0.0, worstWalk = 0.0, worstBetween = 0.0;
    for (int i = 0; i < 500000; ++i)
    {
        const float glided = walk.step();
        const float from = walk.previous, to = walk.target;
        const float plain = from + (to - from) * (0.5f - 0.5f * std::cos (3.14159265f * walk.phase));
        const double exact = from + (static_cast<double> (to) - from)
                                        * (0.5 - 0.5 * std::cos (3.14159265358979323846 * walk.phase));
        worstFloat = std::max (worstFloat, std::abs (plain - exact));
        worstWalk = std::max (worstWalk, std::abs (glided - exact));
        worstBetween = std::max (worstBetween, static_cast<double> (std::abs (glided - plain)));
    }
    EXPECT_LE (worstWalk, worstFloat);
    EXPECT_LT (worstBetween, 4.0e-7);
    EXPECT_LT (worstWalk, 2.0e-7);
}

// A stereo filter stepped as one Pair gives each channel bit for bit what the
// one-channel filter gives, with every output, and so does the one-pole.
TEST (Pair, StereoFiltersMatchTheOneChannelFiltersExactly)
{
    std::mt19937 random (21);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);
    for (const float hz : { 10.0f, 160.0f, 3000.0f, 21600.0f })
    {
        drv::StereoSvf stereo;
        drv::Svf left, right;
        stereo.setCoefficients (hz, drv::resonantK, 48000.0f);
        left.setCoefficients (hz, drv::resonantK, 48000.0f);
        right.setCoefficients (hz, drv::resonantK, 48000.0f);
        drv::OnePoleOf<drv::Pair> smooth;
        drv::OnePole smoothL, smoothR;
        for (int i = 0; i < 20000; ++i)
        {
            const float l = sample (random), r = i % 500 < 5 ? 0.0f : sample (random);
            const auto both = stereo.process (drv::Pair (l, r));
            const auto one = left.process (l), other = right.process (r);
            ASSERT_EQ (both.low.left(), one.low);
            ASSERT_EQ (both.band.left(), one.band);
            ASSERT_EQ (both.high.left(), one.high);
            ASSERT_EQ (both.low.right(), other.low);
            ASSERT_EQ (both.band.right(), other.band);
            ASSERT_EQ (both.high.right(), other.high);
            const auto s = smooth.process (both.high, drv::spread<drv::Pair> (0.1f));
            ASSERT_EQ (s.left(), smoothL.process (one.high, 0.1f));
            ASSERT_EQ (s.right(), smoothR.process (other.high, 0.1f));
        }
    }
}

// The lane forms of the small scalar helpers, on the values where their
// comparisons decide: signed zeros, the residue's edge, infinities, NaN.
TEST (Pair, LaneHelpersGiveTheScalarFormsBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf ("");
    const float values[] { 0.0f, -0.0f, drv::residue, -drv::residue, std::nextafter (drv::residue, 0.0f),
                           -std::nextafter (drv::residue, 0.0f), 1.0e-38f, -0.25f, 3.0f, inf, -inf, nan, -nan };
    const auto bits = [] (float x) { return drv::simd::bitCast<uint32_t> (x); };
    for (const float a : values)
        for (const float b : values)
        {
            const drv::Pair x (a, b);
            EXPECT_EQ (bits (settled (x).left()), bits (drv::settled (a))) << a;
            EXPECT_EQ (bits (settled (x).right()), bits (drv::settled (b))) << b;
            EXPECT_EQ (bits (abs (x).left()), bits (std::abs (a))) << a;
            EXPECT_EQ (bits (abs (x).right()), bits (std::abs (b))) << b;
            EXPECT_EQ (bits (x.larger()), bits (std::max (a, b))) << a << " " << b;
            EXPECT_EQ (drv::isZero (x), a == 0.0f && b == 0.0f) << a << " " << b;
            // A second pair in the spare lanes counts, and comes apart again.
            const auto joined = drv::Pair::joined (drv::Pair (0.0f, 0.0f), x);
            EXPECT_EQ (drv::isZero (joined), a == 0.0f && b == 0.0f) << a << " " << b;
            EXPECT_EQ (bits (joined.second().left()), bits (a));
            EXPECT_EQ (bits (joined.second().right()), bits (b));
            EXPECT_TRUE (drv::isZero (joined.first()));
            EXPECT_TRUE (drv::isZero (drv::Pair::joined (x, {}).second()));
        }
}

TEST (Pair, ClampFollowsStdClampInEveryLane)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] { -5.0f, -4.5f, -4.4999995f, 0.0f, -0.0f, 3.0f, 4.5f, 4.6f, inf, -inf };
    for (const float a : values)
        for (const float b : values)
        {
            const auto c = clamp (drv::Pair (a, b), -4.5f, 4.5f);
            EXPECT_EQ (c.left(), std::clamp (a, -4.5f, 4.5f)) << a;
            EXPECT_EQ (c.right(), std::clamp (b, -4.5f, 4.5f)) << b;
        }
    EXPECT_TRUE (std::isnan (clamp (drv::Pair (std::nanf (""), 1.0f), -4.5f, 4.5f).left()));
}
} // namespace
