/*
 * These tests drive a Freeze one sample at a time through a fixture that feeds a known signal,
 * records the left output and can hold or release the freeze. They check the state sequence idle,
 * armed, frozen, melting and back to idle, the content and length of the frozen loop, and the
 * melt's speed and level ramps. They also cover automatic icing freezes and how the loop length is
 * clamped.
 */
#include "dsp/Freeze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// 120 bpm at 48 kHz: a beat is 24000 samples, a sixteenth 6000.
constexpr double rate = 48000.0;
constexpr double samplesPerBeat = 24000.0;

float signal (int64_t n)
{
    // The second term restarts every 10007 samples, which divides neither 24000 nor 6000, so a
    // repeated loop shows as output that differs from the live signal.
    return 0.5f * std::sin (0.001f * static_cast<float> (n)) + 0.3f * std::sin (0.0173f * static_cast<float> (n % 10007));
}

struct FreezeRun : ::testing::Test
{
    drv::Freeze freeze;
    drv::FreezeSettings block;
    int64_t n = 0; // output-clock sample; beat = n / 24000
    std::vector<float> out;

    void SetUp() override
    {
        freeze.prepare (rate, drv::simd::best());
        block.samplesPerSixteenth = 6000.0;
        block.sixteenth = 6000;
        block.eighth = 12000;
        block.beat = 24000;
        // Length index 2 yields the one-beat, 24000-sample loop the second test expects.
        block.lengthBeats = drv::FreezeSettings::lengthInBeats (2); // 1/4
    }

    // Runs from the current sample up to (not including) the given beat.
    void runUntil (double beat, bool held)
    {
        block.held = held;
        // For example, beat 0.125 rounds to sample 3000, so the call steps samples up to 2999.
        while (n < static_cast<int64_t> (std::llround (beat * samplesPerBeat)))
            stepOnce();
    }

    void stepOnce()
    {
        float l = signal (n);
        float r = -l;
        // Settings are pushed before every step, so a change to block.held takes effect on the
        // next sample.
        freeze.set (block);
        freeze.step (l, r, static_cast<double> (n) / samplesPerBeat);
        out.push_back (l);
        ++n;
    }
};

TEST_F (FreezeRun, PressAndReleaseBetweenGridLinesDoesNotFreeze)
{
    runUntil (0.125, false);
    runUntil (0.6, true);
    // The press began after the line at sample 0 and the next line is at 24000, so the freeze only
    // waits.
    EXPECT_EQ (freeze.state, drv::Freeze::armed);
    runUntil (0.9, false);
    runUntil (3.0, false);
    // Released at sample 21600, before the line: the freeze drops back and the output equals the
    // input throughout.
    EXPECT_EQ (freeze.state, drv::Freeze::idle);
    for (int64_t i = 0; i < n; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], signal (i)) << "sample " << i;
}

TEST_F (FreezeRun, QuarterAt120BpmFreezes24000SamplesAtTheNextBeatAndMeltsOver24000)
{
    runUntil (0.3, false);
    runUntil (1.0, true);
    EXPECT_EQ (freeze.state, drv::Freeze::armed) << "no freeze before the grid line";
    // This step is sample 24000, the first grid line after the press.
    stepOnce();
    ASSERT_EQ (freeze.state, drv::Freeze::frozen);
    EXPECT_FALSE (freeze.automatic);
    EXPECT_EQ (freeze.loopLength, 24000);

    // The loop is the last 24000 samples up to the line, repeated.
    runUntil (3.0, true);
    const int64_t line = 24000;
    // Skipping 200 samples at each end keeps the checks clear of the loop's seams.
    for (int64_t i = line + 200; i < line + 23800; i += 97)
    {
        EXPECT_FLOAT_EQ (out[static_cast<size_t> (i)], signal (i - 23998)) << "sample " << i;
        EXPECT_FLOAT_EQ (out[static_cast<size_t> (i + 24000)], out[static_cast<size_t> (i)]);
    }

    const int64_t release = n;
    block.held = false;
    for (int k = 0; k < 23999; ++k)
    {
        const float before = freeze.playPosition;
        stepOnce();
        ASSERT_EQ (freeze.state, drv::Freeze::melting) << "melt sample " << k;
        // Adding 24000 before fmod keeps the step positive when the play position wraps round the
        // loop.
        const float speed = std::fmod (freeze.playPosition - before + 24000.0f, 24000.0f);
        // Speed falls linearly from 1 toward 0.5; at k = 12000 it is 0.75 and the level is 0.5.
        EXPECT_NEAR (speed, 1.0f - 0.5f * (1.0f - (24000.0f - k) / 24000.0f), 4e-3f);
        EXPECT_NEAR (freeze.level, (24000.0f - k) / 24000.0f, 1e-6f);
    }
    stepOnce();
    EXPECT_EQ (freeze.state, drv::Freeze::idle);
    EXPECT_EQ (n - release, 24000);
    EXPECT_EQ (freeze.level, 0.0f);
    stepOnce();
    EXPECT_EQ (out.back(), signal (n - 1)) << "the signal passes again";
}

TEST_F (FreezeRun, IcingFreezesTheFifteenthSixteenthOfEveryFourthBarForAnEighth)
{
    block.icingChance = 1.4f;
    // Beat 15.5 is sample 372000, sixteenth 62, which is bar 3, step 14 counting from zero.
    runUntil (15.5, false);
    EXPECT_EQ (freeze.state, drv::Freeze::idle);
    stepOnce(); // sixteenth 62: bar 3, step 14
    ASSERT_EQ (freeze.state, drv::Freeze::frozen);
    EXPECT_TRUE (freeze.automatic);
    EXPECT_EQ (freeze.loopLength, 6000);
    // The countdown of an eighth runs out one sample before the next downbeat.
    for (int k = 0; k < 11998; ++k)
        stepOnce();
    EXPECT_EQ (freeze.state, drv::Freeze::frozen);
    stepOnce();
    EXPECT_EQ (freeze.state, drv::Freeze::melting);
    EXPECT_EQ (freeze.meltTotal, 6000);
    for (int k = 0; k < 5998; ++k)
        stepOnce();
    EXPECT_EQ (freeze.state, drv::Freeze::melting);
    stepOnce();
    EXPECT_EQ (freeze.state, drv::Freeze::idle);
    EXPECT_FALSE (freeze.automatic);
}

TEST_F (FreezeRun, IcingNeverStartsDuringAHandFreezeOrWithoutChance)
{
    block.icingChance = 1.4f;
    runUntil (14.6, false);
    runUntil (15.5, true); // hand freeze on beat 15
    EXPECT_EQ (freeze.state, drv::Freeze::frozen);
    runUntil (16.5, true);
    EXPECT_EQ (freeze.state, drv::Freeze::frozen);
    EXPECT_FALSE (freeze.automatic);

    runUntil (31.3, false);
    // Beat 31.5 is sixteenth 126, bar 7, step 14, the next icing step.
    runUntil (31.5, true); // armed while the icing step passes
    EXPECT_EQ (freeze.state, drv::Freeze::armed);
    stepOnce();
    EXPECT_EQ (freeze.state, drv::Freeze::armed);
    runUntil (32.0, true);
    stepOnce();
    EXPECT_EQ (freeze.state, drv::Freeze::frozen);
    EXPECT_FALSE (freeze.automatic);

    drv::Freeze quiet;
    quiet.prepare (rate, drv::simd::best());
    block.icingChance = 0.0f;
    block.held = false;
    quiet.set (block);
    // Stepping every 7 samples over 64 beats passes every fourth bar's icing step with zero
    // chance.
    for (int64_t i = 0; i < 64 * 24000; i += 7)
    {
        float l = 0.1f, r = 0.1f;
        quiet.step (l, r, static_cast<double> (i) / samplesPerBeat);
        ASSERT_EQ (quiet.state, drv::Freeze::idle) << "beat " << i / samplesPerBeat;
    }
}

TEST_F (FreezeRun, LoopLengthIsRaisedTo64AndLimitedByTheLine)
{
    // The longest loop the line allows leaves minLoop samples spare.
    const int64_t limit = freeze.lines.size() - 1 - drv::Freeze::minLoop;
    const struct
    {
        int32_t requested;
        int64_t expected;
    } cases[] { { 10, 64 }, { 64, 64 }, { 65, 65 }, { 1000000, limit } };
    for (const auto& c : cases)
    {
        drv::Freeze f;
        f.prepare (rate, drv::simd::best());
        drv::FreezeSettings b = block;
        b.sixteenth = c.requested;
        b.icingChance = 1.4f;
        f.set (b);
        // Starting at beat 15, the silent steps of 1000 samples reach the icing step at 15.5,
        // whose loop takes the requested sixteenth.
        for (int64_t i = 0; f.state == drv::Freeze::idle && i < 16 * 24000; i += 1000)
        {
            float l = 0.0f, r = 0.0f;
            f.step (l, r, 15.0 + static_cast<double> (i) / samplesPerBeat);
        }
        EXPECT_EQ (f.loopLength, c.expected) << "requested " << c.requested;
    }
}
} // namespace
