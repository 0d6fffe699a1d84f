// The standalone clock's rules, on made-up times.

#include "standalone/ClockLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (ClockLogic, TapTempoIsWithinOneBpmAfterFourTaps)
{
    // A hand's taps land a few milliseconds off the beat.
    const double jitter[] { 0.004, -0.003, 0.002, -0.004, 0.003, -0.002, 0.004, 0.0 };
    for (const double bpm : { 62.0, 96.0, 124.0, 141.5, 174.0 })
    {
        drv::TapTempo taps;
        std::optional<double> tempo;
        for (int i = 0; i < 4; ++i)
        {
            tempo = taps.tap (100.0 + i * 60.0 / bpm + jitter[i]);
            EXPECT_EQ (tempo.has_value(), i >= 1) << bpm; // a tempo from the second tap on
        }
        ASSERT_TRUE (tempo) << bpm;
        EXPECT_NEAR (*tempo, bpm, 1.0) << bpm;
        // More taps only settle it further.
        for (int i = 4; i < 8; ++i)
            tempo = taps.tap (100.0 + i * 60.0 / bpm + jitter[i]);
        EXPECT_NEAR (*tempo, bpm, 0.5) << bpm;
    }
}

TEST (ClockLogic, APauseStartsANewCountAndTheRangeHolds)
{
    drv::TapTempo taps;
    for (int i = 0; i < 4; ++i)
        taps.tap (i * 0.5);
    // After a pause the old taps do not count: 90 BPM, not a mix with 120.
    std::optional<double> tempo;
    for (int i = 0; i < 4; ++i)
        tempo = taps.tap (10.0 + i * 60.0 / 90.0);
    EXPECT_EQ (taps.taps(), 4);
    ASSERT_TRUE (tempo);
    EXPECT_NEAR (*tempo, 90.0, 1e-9);

    // A clock that runs backwards starts a new count too.
    EXPECT_FALSE (taps.tap (5.0));
    // Drummed too fast, or as slow as the pause allows: held at the range.
    drv::TapTempo fast, slow;
    fast.tap (0.0);
    EXPECT_EQ (fast.tap (0.05), drv::maxClockBpm);
    slow.tap (0.0);
    EXPECT_EQ (slow.tap (1.9), drv::minClockBpm);
}

TEST (ClockLogic, TheSavedChoiceReadsBackAndNothingElseTurnsLinkOn)
{
    for (const auto source : { drv::ClockSource::internal, drv::ClockSource::link, drv::ClockSource::jack })
        EXPECT_EQ (drv::clockSourceFromKey (drv::clockSourceKey (source)), source);
    for (const char* damaged : { "", "Link", "link ", "1", "jackd" })
        EXPECT_EQ (drv::clockSourceFromKey (damaged), drv::ClockSource::internal) << damaged;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> tempi[] { { 97.5, 97.5 }, { 40.0, 40.0 }, { 300.0, 300.0 }, { 0.0, 124.0 },
                                              { 39.9, 124.0 }, { 1.0e9, 124.0 }, { nan, 124.0 } };
    for (const auto& [saved, used] : tempi)
        EXPECT_EQ (drv::usableClockTempo (saved), used) << saved;
}

TEST (ClockLogic, JackBarsBeatsAndTicksAreQuarterNotes)
{
    struct Case
    {
        drv::BarBeatTick bbt;
        double bpm, beats;
    };
    const Case cases[] {
        { { 1, 1, 0, 4, 4, 1920, 120 }, 120.0, 0.0 },
        { { 3, 2, 960, 4, 4, 1920, 128 }, 128.0, 9.5 },
        // 6/8 at 180 eighths a minute: 90 quarters; bar 2, beat 4 is 4.5 quarters in.
        { { 2, 4, 0, 6, 8, 1920, 180 }, 90.0, 4.5 },
        // 3/2: a half note is two quarters.
        { { 2, 1, 480, 3, 2, 960, 60 }, 120.0, 7.0 },
    };
    for (const auto& c : cases)
    {
        const auto q = drv::quartersOf (c.bbt);
        ASSERT_TRUE (q);
        EXPECT_DOUBLE_EQ (q->bpm, c.bpm);
        EXPECT_DOUBLE_EQ (q->beats, c.beats);
    }
    for (const drv::BarBeatTick bad : { drv::BarBeatTick { 0, 1, 0, 4, 4, 1920, 120 }, drv::BarBeatTick { 1, 1, 0, 4, 0, 1920, 120 },
                                        drv::BarBeatTick { 1, 1, 0, 4, 4, 0, 120 }, drv::BarBeatTick { 1, 1, 0, 4, 4, 1920, 0 } })
        EXPECT_FALSE (drv::quartersOf (bad));
}

TEST (ClockLogic, ASharedTransportIsFollowedOnceItHasRun)
{
    drv::SharedTransport transport;
    // Nobody starts or stops it: the standalone plays on.
    EXPECT_TRUE (transport.playing (false));
    EXPECT_TRUE (transport.playing (false));
    EXPECT_TRUE (transport.playing (true));
    EXPECT_FALSE (transport.playing (false));
    EXPECT_TRUE (transport.playing (true));
}
