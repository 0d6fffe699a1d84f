/*
 * Tests the output limiter and the output stage. Each test builds a fresh object, prepares it,
 * then steps it one sample at a time. The limiter is checked for three things: a loud square wave
 * peaks exactly at the ceiling, a lone spike comes out 64 samples late at the ceiling, and quieter
 * input passes as a plain 64-sample delay. runStage feeds the stage generated sources, so the
 * tests can compare mix zero with and without wet input, check the mono low end and the output
 * gain, and show that the low band ducks the wet taps.
 */
#include "dsp/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float ceiling = drv::Limiter::ceiling;

TEST (Limiter, FullScaleSquareAtPlusSixDecibelsPeaksExactlyAtTheCeiling)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        drv::Limiter limiter;
        limiter.prepare (rate);
        // 10^(6/20) is about 1.995, so the square swings to roughly twice full scale.
        const float gain = std::pow (10.0f, 6.0f / 20.0f);
        float peak = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            // The square flips every 100 samples: when i/100 is odd it is +gain. The right channel
            // always carries the opposite sign.
            const float x = (i / 100) % 2 ? gain : -gain;
            float l, r;
            limiter.step (x, -x, l, r);
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }
        // Exact equality: the peak must land on the ceiling itself, not just below it.
        EXPECT_EQ (peak, ceiling) << rate;
    }
    // The ceiling is -0.3 dBFS, about 0.966.
    EXPECT_FLOAT_EQ (ceiling, std::pow (10.0f, -0.3f / 20.0f));
}

TEST (Limiter, SingleSampleSpikeIsCaughtAtTheCeilingSixtyFourSamplesLate)
{
    for (const float spike : { 1.0f, 10.0f, 1.0e30f })
    {
        drv::Limiter limiter;
        limiter.prepare (48000.0);
        std::vector<float> out;
        for (int i = 0; i < 2000; ++i)
        {
            float l, r;
            // The spike sits at sample 100 on the left, while the right gets -0.5 on the same
            // sample.
            limiter.step (i == 100 ? spike : 0.0f, i == 100 ? -0.5f : 0.0f, l, r);
            out.push_back (l);
            ASSERT_LE (std::abs (l), ceiling);
            ASSERT_LE (std::abs (r), ceiling);
        }
        // 100 + 64 = 164. Even a 1e30 spike must come out at exactly the ceiling.
        EXPECT_EQ (out[164], ceiling) << spike;
    }
}

TEST (Limiter, BelowTheCeilingItIsAPureDelay)
{
    drv::Limiter limiter;
    limiter.prepare (48000.0);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = 0.9f * std::sin (0.01f * i);
        float l, r;
        limiter.step (x, 0.5f * x, l, r);
        // The first 64 outputs come out of the delay's starting contents, so they are skipped.
        if (i >= 64)
        {
            const float expected = 0.9f * std::sin (0.01f * (i - 64));
            // Exact equality: below the ceiling the gain must be exactly one.
            ASSERT_EQ (l, expected) << i;
            ASSERT_EQ (r, 0.5f * expected) << i;
        }
    }
}

// Runs a stage over generated sources; `wet` decides whether echo, room and
// the processed band carry junk or stay silent.
std::vector<float> runStage (float mix, float outGain, bool wet, std::vector<float>* right = nullptr)
{
    drv::OutputStage stage;
    stage.prepare (48000.0, drv::simd::best());
    stage.set ({ mix, outGain });
    std::vector<float> left;
    for (int i = 0; i < 24000; ++i)
    {
        drv::OutputSources in;
        in.dryL = 0.4f * std::sin (2.0f * 3.14159265f * 50.0f * i / 48000.0f) + 0.2f * std::sin (0.3f * i);
        in.dryR = 0.1f * std::sin (0.2f * i);
        if (wet)
        {
            in.low = 0.3f * std::sin (0.001f * i);
            in.highL = in.highR = 0.2f * std::sin (0.05f * i);
            in.tapL = in.roomR = 0.5f;
            in.tapR = in.roomL = -0.25f;
        }
        float l, r;
        stage.step (in, l, r);
        left.push_back (l);
        if (right != nullptr)
            right->push_back (r);
    }
    return left;
}

TEST (OutputStage, MixZeroIsTheDryPairMadeMonoBelow120HzGainedAndLimited)
{
    std::vector<float> right, rightJunk;
    const auto dry = runStage (0.0f, 1.0f, false, &right);
    const auto withJunk = runStage (0.0f, 1.0f, true, &rightJunk);
    // The outputs match with and without wet sources, so at mix zero the wet inputs add nothing.
    EXPECT_EQ (dry, withJunk);
    EXPECT_EQ (right, rightJunk);

    // The 50 Hz part sits only on the left input but leaves on both sides at
    // half level (measured over twelve whole cycles, in quadrature).
    const auto amplitudeAt50Hz = [] (const std::vector<float>& y) {
        double s = 0.0, c = 0.0;
        for (size_t i = 12000; i < 12000 + 12 * 960; ++i)
        {
            const double phase = 2.0 * 3.14159265358979 * 50.0 * static_cast<double> (i) / 48000.0;
            s += y[i] * std::sin (phase);
            c += y[i] * std::cos (phase);
        }
        // At 48 kHz one 50 Hz cycle is 960 samples. Taking 2·√(s²+c²)/N gives the amplitude, so
        // 0.4 made mono gives 0.2 on each side.
        return 2.0 * std::sqrt (s * s + c * c) / (12 * 960);
    };
    EXPECT_NEAR (amplitudeAt50Hz (dry), 0.2, 0.01);
    EXPECT_NEAR (amplitudeAt50Hz (right), 0.2, 0.01);

    // An output gain of 0.5 must halve every sample. Every 11th sample is checked.
    const auto halved = runStage (0.0f, 0.5f, false);
    for (size_t i = 0; i < dry.size(); i += 11)
        ASSERT_NEAR (halved[i], 0.5f * dry[i], 1e-6f);
}

TEST (OutputStage, WetPathsAreDuckedUnderTheKick)
{
    drv::OutputStage stage;
    stage.prepare (48000.0, drv::simd::best());
    drv::OutputSources in;
    in.tapL = in.tapR = 0.5f;
    float calm = 0.0f, ducked = 0.0f, r = 0.0f;
    // Each phase runs one second at 48 kHz, and only its last output is kept.
    for (int i = 0; i < 48000; ++i)
        stage.step (in, calm, r);
    in.low = 0.5f;
    for (int i = 0; i < 48000; ++i)
        stage.step (in, ducked, r);
    // Mono DC: low + 0.35 · 0.8 · tap against 0.8 · tap.
    EXPECT_NEAR (calm, 0.4f, 1e-3f);
    EXPECT_NEAR (ducked, 0.5f + 0.35f * 0.4f, 1e-3f);
}
} // namespace
