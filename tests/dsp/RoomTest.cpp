/*
 * Tests drv::Room at 48 kHz by reading its fields directly: comb lengths for chords and keys,
 * network lengths and feedback at size one, which inputs reach the output for given send and
 * weight, and the hold after six seconds of silence. preparedRoom gives a room with fixed
 * settings, and responsePeak feeds it an impulse.
 */
#include "dsp/Room.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

drv::Room preparedRoom (float rum, float roomWeight)
{
    drv::Room room;
    room.prepare (rate, drv::simd::best());
    room.set ({ 1, 9, 0.6f, 0.5f, rum, roomWeight });
    return room;
}

// Largest output over `samples` samples after a unit impulse on the chosen input.
float responsePeak (drv::Room& room, bool onEcho, int samples)
{
    float peak = 0.0f;
    for (int i = 0; i < samples; ++i)
    {
        // A one-sample unit impulse at i == 0, then zeros, so the peak measures the tail the
        // impulse leaves.
        const float v = i == 0 ? 1.0f : 0.0f;
        float l = 0.0f, r = 0.0f;
        // The impulse goes into the left side of either the first input pair (the echo) or the
        // second (the direct sound); the other pair stays zero.
        room.step (onEcho ? v : 0.0f, 0.0f, onEcho ? 0.0f : v, 0.0f, l, r);
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }
    return peak;
}

TEST (Room, OctaveChordOnATunesTheCombsTo220And440And880Hz)
{
    drv::Room room;
    room.prepare (rate, drv::simd::best());
    room.set ({ 4, 9 });
    // Lengths are in samples per period: at 48 kHz, 48000 / 220 = 218.18, / 440 = 109.09 and / 880
    // = 54.55.
    const float expected[] { 218.18182f, 109.09091f, 54.545456f, 109.09091f, 218.18182f };
    for (int i = 0; i < drv::Room::numCombs; ++i)
        EXPECT_NEAR (room.combLength[i], expected[i], 1e-3f) << "comb " << i;

    // MOLL on C: C3, D#3, G3, C4, D#4.
    room.set ({ 0, 0 });
    EXPECT_NEAR (room.combLength[0], 48000.0 / 130.8127826, 1e-3);
    EXPECT_NEAR (room.combLength[1], 48000.0 / 155.5634919, 1e-3);
    EXPECT_NEAR (room.combLength[4], 48000.0 / 311.1269837, 1e-3);
}

TEST (Room, SizeOneDoublesTheNetworkLengths)
{
    drv::Room room;
    room.prepare (rate, drv::simd::best());
    room.set ({ 1, 9, 1.0f, 0.0f, 0.0f, 1.0f });
    // At 48 samples per millisecond, 59.4 ms gives 2851.2 samples.
    EXPECT_NEAR (room.lineLength[0], 59.4 * 48.0, 1e-2);
    EXPECT_NEAR (room.lineLength[3], 107.8 * 48.0, 1e-2);
    EXPECT_FLOAT_EQ (room.combFeedback, 0.97f);
    EXPECT_FLOAT_EQ (room.lineFeedback, 0.93f);
}

TEST (Room, EchoesReachTheRoomEvenWithoutSendButNotWithoutWeight)
{
    auto dry = preparedRoom (0.0f, 1.0f);
    EXPECT_GT (responsePeak (dry, true, 4800), 0.005f);
    auto noSend = preparedRoom (0.0f, 1.0f);
    EXPECT_EQ (responsePeak (noSend, false, 4800), 0.0f);
    auto closed = preparedRoom (1.0f, 0.0f);
    EXPECT_EQ (responsePeak (closed, true, 4800), 0.0f);
    auto closedDirect = preparedRoom (1.0f, 0.0f);
    EXPECT_EQ (responsePeak (closedDirect, false, 4800), 0.0f);
}

TEST (Room, AfterSixSecondsOfSilenceTheTailIsHeldUntilSoundReturns)
{
    auto room = preparedRoom (1.0f, 1.0f);
    // One sample of direct impulse, so the tail holds something before the silence starts.
    responsePeak (room, false, 1);
    int ran = 0;
    for (int i = 0; i < 7 * 48000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        const float before = room.combDamp[0];
        room.step (0.0f, 0.0f, 0.0f, 0.0f, l, r);
        if (room.combDamp[0] != before)
            ran = i;
    }
    // After 7 s of zeros the count has stopped one past six seconds, and the last sample that
    // changed combDamp[0] falls before that point.
    EXPECT_EQ (room.silentSamples, 6 * 48000 + 1);
    EXPECT_LT (ran, 6 * 48000 + 1);

    // Still silent: nothing moves and the output is exactly 0.
    room.combDamp[2] = 0.5f;
    float l = 1.0f, r = 1.0f;
    room.step (0.0f, 0.0f, 1e-10f, 0.0f, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    EXPECT_EQ (room.combDamp[2], 0.5f);

    // Input above 1e-9 wakes it up, the long quiet count going on.
    room.step (0.0f, 0.0f, 1e-8f, 0.0f, l, r);
    EXPECT_NE (room.combDamp[2], 0.5f);
    EXPECT_EQ (room.silentSamples, 6 * 48000 + 2);
}
} // namespace
