#include "dsp/DnaTable.h"
#include "dsp/GhostNotes.h"
#include "dsp/HitAnalysis.h"
#include "dsp/Reswing.h"
#include "dsp/StepRandom.h"

#include "dsp/KernelSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sr = 48000.0;
constexpr int32_t lookahead = 1920;
constexpr int32_t maxShift = 1920 - 384;

struct Fixture
{
    drv::Reswing reswing;
    drv::DelayLine mid; // silent before the hit: full clarity
    drv::ReswingSettings swing;
    int64_t now = 10000;

    explicit Fixture (int32_t dna = 1, double bpm = 120.0)
    {
        reswing.prepare (sr, lookahead, maxShift, 1, drv::simd::best());
        mid.allocate (sr + 4.0);
        swing.pattern = drv::blockPattern (dna, {});
        swing.svang = 1.0f;
        swing.mangd = 1.0f;
        swing.stoka = 0.0f;
        swing.swingWeight = 1.0f;
        swing.playing = true;
        swing.samplesPerSixteenth = sr * 60.0 / bpm / 4.0;
    }

    drv::OnsetRecord decide (double sixteenths, float strength = 0.2f, float average = 0.2f)
    {
        drv::OnsetRecord r;
        r.time = now - 144; // decided 3 ms after the attack, early enough for any move
        r.beat = sixteenths / 4.0;
        r.strength = strength;
        r.midPeak = 0.5f;
        r.decided = true;
        reswing.set (swing);
        reswing.decide (r, average, now, mid);
        return r;
    }
};

TEST (Reswing, ShuffleMovesEvenStepsBySvangTimesOffset)
{
    for (const auto& [svang, expected] : { std::pair { 1.0f, 0.16f }, std::pair { 1.2f, 0.192f } })
    {
        Fixture f (1);
        f.swing.svang = svang;
        const auto r = f.decide (17.0); // second sixteenth of bar 2
        EXPECT_FLOAT_EQ (r.markShift, expected * 0.25f);
        EXPECT_NEAR (r.shift, expected * 6000.0f, 1e-2f);
        ASSERT_EQ (f.reswing.events.count, 1);
        EXPECT_EQ (f.reswing.events[0].shift, r.shift);
        // 909 SHUFFLE velocity 0.55 on that step: 1 + (0.275 + 0.55 − 1) · 0.8.
        EXPECT_FLOAT_EQ (f.reswing.events[0].gain, 1.0f - 0.175f * 0.8f);
        // With no hit before it, the move starts once decided and takes its
        // whole 14 ms, ending long before the hit's (unchanged) old arrival.
        EXPECT_EQ (f.reswing.events[0].start, f.now);
        EXPECT_FLOAT_EQ (f.reswing.events[0].fadeStep, 1.0f / 672.0f);
    }
    // Odd steps stay; the downbeat offsets are forced to 0.
    Fixture g (1);
    EXPECT_EQ (g.decide (16.0).shift, 0.0f);
    EXPECT_EQ (g.decide (18.0).shift, 0.0f);
}

TEST (Reswing, ShiftIsClampedToMaxShiftBothWays)
{
    Fixture f (drv::customDnaIndex, 40.0);
    EXPECT_EQ (f.decide (16.45).shift, -static_cast<float> (maxShift));
    EXPECT_EQ (f.decide (15.55).shift, static_cast<float> (maxShift));
    // The mark shows the move before the limit.
    EXPECT_NEAR (f.decide (15.55).markShift, 0.45f * 0.25f, 1e-6f);
}

TEST (Reswing, CustomAllZeroPatternStraightensAndLowersEveryHit)
{
    const drv::DnaPattern zero {};
    const auto p = drv::blockPattern (drv::customDnaIndex, zero);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (p.offset[i] + p.velocity[i] + p.ghost[i], 0.0f);

    for (const float m : { 1.0f, 0.5f })
    {
        Fixture f (drv::customDnaIndex);
        f.swing.mangd = m;
        const auto r = f.decide (21.2);
        EXPECT_NEAR (r.markShift, -0.2f * m * 0.25f, 1e-6f);
        EXPECT_FLOAT_EQ (f.reswing.events[0].gain, 1.0f - 0.36f * m);
    }
}

// An attack's dating is good to a fraction of a millisecond; a hit nearer
// its place than that is left where it is, at any amount.
TEST (Reswing, AHitWithinItsDatingOfItsPlaceStaysPut)
{
    // 120 BPM: 6000 samples a sixteenth, 0.75 ms = 36 samples = 0.006.
    const struct
    {
        double at;
        float mangd, shift;
    } cases[] {
        { 16.005, 1.0f, 0.0f }, { 15.995, 1.0f, 0.0f }, { 16.005, 0.5f, 0.0f },
        { 16.007, 1.0f, -42.0f }, { 15.993, 1.0f, 42.0f }, { 16.007, 0.5f, -21.0f },
    };
    for (const auto& c : cases)
    {
        Fixture f (drv::customDnaIndex);
        f.swing.mangd = c.mangd;
        EXPECT_EQ (f.decide (c.at).shift, c.shift) << c.at << " at mangd " << c.mangd;
    }
}

TEST (Reswing, BuiltInPatternsHaveForcedZerosAndIndexesAreGuarded)
{
    for (int dna = 0; dna < trb::numBuiltInDna; ++dna)
    {
        const auto p = drv::blockPattern (dna, {});
        EXPECT_EQ (p.offset[0], 0.0f);
        EXPECT_EQ (p.offset[8], 0.0f);
        for (const int s : { 0, 4, 8, 12 })
            EXPECT_EQ (p.ghost[s], 0.0f);
    }
    EXPECT_EQ (std::string (trb::dnaTable[1].name), "909 SHUFFLE");
    EXPECT_EQ (drv::blockPattern (-1, {}).velocity[1], trb::dnaTable[0].pattern.velocity[1]);
    EXPECT_EQ (drv::blockPattern (12, {}).velocity[1], trb::dnaTable[0].pattern.velocity[1]);
}

TEST (Reswing, StoppedOrKickHitsAppendNeutralEvents)
{
    Fixture f (1);
    f.swing.playing = false;
    const auto stopped = f.decide (17.0);
    EXPECT_EQ (stopped.shift, 0.0f);
    EXPECT_EQ (stopped.markShift, 0.0f);
    EXPECT_EQ (f.reswing.events[0].gain, 1.0f);

    Fixture g (1);
    drv::OnsetRecord kick;
    kick.time = g.now - 960;
    kick.beat = 17.0 / 4.0;
    kick.midPeak = 0.5f;
    kick.kick = true;
    g.reswing.set (g.swing);
    g.reswing.decide (kick, 0.2f, g.now, g.mid);
    EXPECT_EQ (kick.shift, 0.0f);
    EXPECT_EQ (g.reswing.events[0].gain, 1.0f);
}

TEST (Reswing, ThirtyThirdEventIsDropped)
{
    Fixture f (1);
    for (int i = 0; i < 33; ++i)
        f.decide (17.0 + 2 * i);
    EXPECT_EQ (f.reswing.events.count, 32);
}

TEST (Reswing, UnclearHitsAreNotMoved)
{
    Fixture f (1);
    // 40 ms before the hit at the hit's own level: rises less than 2 times.
    for (int i = 0; i < 10000; ++i)
        f.mid.write (i % 2 ? 0.5f : -0.5f);
    const auto r = f.decide (17.0);
    EXPECT_EQ (r.shift, 0.0f);
    EXPECT_EQ (f.reswing.events[0].gain, 1.0f);
}

// Constant 1 in both lines, so the read shows the gain.
float gainAfter (drv::Reswing& r, int64_t& now, int samples)
{
    float l = 0.0f, rr = 0.0f;
    for (int i = 0; i < samples; ++i, ++now)
    {
        r.write (1.0f, 1.0f);
        r.read (now, l, rr);
    }
    return l;
}

TEST (Reswing, WeakHitDipsToOneFifthFor75MsThenRecovers)
{
    // A step whose draw removes the hit at `stoka` 1.
    int64_t step = 1;
    while (drv::stepRandom (step, drv::engineSeed, drv::salt::weakHit) >= 0.3f)
        ++step;
    Fixture f (drv::customDnaIndex);
    f.swing.stoka = 1.0f;
    f.swing.mangd = 0.0f; // no move, no re-levelling: only the removal
    f.decide (static_cast<double> (step), 0.05f, 0.2f);
    ASSERT_EQ (f.reswing.events[0].gain, 0.0f);

    drv::Reswing& r = f.reswing;
    int64_t now = 0;
    gainAfter (r, now, lookahead + 10);
    r.events.clear();
    r.events.push ({ now, 0.0f, 0.0f });
    EXPECT_NEAR (gainAfter (r, now, 3600), 0.2f, 1e-4f);
    EXPECT_EQ (r.crossfade, 1.0f); // same delay: no crossfade
    EXPECT_NEAR (gainAfter (r, now, 1920), 1.0f - 0.8f * std::exp (-1.0f), 2e-3f);
    EXPECT_NEAR (gainAfter (r, now, 48000), 1.0f, 1e-4f);
}

TEST (Reswing, OnlyAChangedDelayStartsACrossfade)
{
    drv::Reswing r;
    r.prepare (sr, lookahead, maxShift, 1, drv::simd::best());
    int64_t now = 0;
    // An impulse train through the line: with neutral events the read is exact.
    float l = 0.0f, rr = 0.0f;
    for (int i = 0; i < 20000; ++i, ++now)
    {
        if (i % 3000 == 0)
            r.events.push ({ now, 0.0f, 1.0f });
        r.write (i % 500 == 0 ? 1.0f : 0.0f, 0.0f);
        r.read (now, l, rr);
        const float expected = (i - (lookahead - 1)) % 500 == 0 && i >= lookahead - 1 ? 1.0f : 0.0f;
        ASSERT_EQ (l, expected) << "sample " << i;
    }
    // A real move fades over 14 ms and then reads the new delay exactly.
    r.events.push ({ now, 100.0f, 1.0f });
    gainAfter (r, now, 1);
    EXPECT_LT (r.crossfade, 0.01f);
    EXPECT_EQ (r.newDelay, lookahead + 100.0f);
    for (int i = 0; i < 3000; ++i, ++now)
    {
        r.write (static_cast<float> (now), 0.0f);
        r.read (now, l, rr);
    }
    EXPECT_EQ (r.crossfade, 1.0f);
    EXPECT_EQ (l, static_cast<float> (now - 1 - (lookahead + 100 - 1)));
    // A second event to the same delay changes nothing but the gain.
    r.events.push ({ now, 100.0f, 0.5f });
    gainAfter (r, now, 1);
    EXPECT_EQ (r.crossfade, 1.0f);
    EXPECT_LT (r.gain, 1.0f);
}

// A hit rising out of a wash is dated some way into its rise. With no hit
// just before it, its move starts as soon as it is decided, so an attack
// that began 5 ms before its dated time still passes the old read after the
// crossfade and is heard once, moved.
TEST (Reswing, AMoveLeavesRoomForAnAttackDatedLate)
{
    Fixture f;
    const int64_t attack = 20000, burst = 96;
    drv::OnsetRecord r;
    r.time = attack + 240;
    r.beat = 1.0 / 4.0; // on the shuffle's second sixteenth: 960 samples later
    r.strength = r.midPeak = 0.5f;
    r.decided = true;
    f.reswing.set (f.swing);
    float peakAtRest = 0.0f, peakMoved = 0.0f, l = 0.0f, rr = 0.0f;
    for (int64_t now = 0; now < attack + 4000; ++now)
    {
        if (now == r.time + 960)
            f.reswing.decide (r, 0.5f, now, f.mid);
        f.reswing.write (now >= attack && now < attack + burst ? 1.0f : 0.0f, 0.0f);
        f.reswing.read (now, l, rr);
        const int64_t late = now - (attack + lookahead - 1);
        if (late >= 0 && late < burst)
            peakAtRest = std::max (peakAtRest, std::abs (l));
        if (late >= 960 && late < 960 + burst)
            peakMoved = std::max (peakMoved, std::abs (l));
    }
    ASSERT_EQ (r.shift, 960.0f);
    EXPECT_GT (peakMoved, 0.8f); // re-levelled toward the step's accent
    EXPECT_LT (peakAtRest, 0.05f * peakMoved);
}

// A chunk's reads taken after its writes, and after some of the next chunk's,
// give exactly the reads taken in step with the writes: moves (one cut short
// by the next, one to a fractional delay, so both sinc reads run), gain ramps
// and events due inside chunks, on every kernel.
TEST (Reswing, ChunkReadsGiveTheReadsInStepOnEveryKernel)
{
    const drv::ShiftEvent events[] = { { 2500, 100.0f, 0.5f, 0.0f },  { 2800, -300.0f, 1.3f, 0.002f },
                                       { 5003, 40.5f, 1.0f, 0.0f },   { 8000, 40.5f, 0.0f, 0.0f },
                                       { 8001, 0.0f, 1.0f, 0.001f },  { 12000, -1000.0f, 0.8f, 0.0f } };
    const int total = 16000;
    std::vector<float> x (total), add (total);
    for (int i = 0; i < total; ++i)
    {
        x[static_cast<size_t> (i)] = std::sin (0.013f * static_cast<float> (i)) + (i % 7 == 0 ? 0.5f : -0.1f);
        add[static_cast<size_t> (i)] = i % 300 < 40 ? 0.01f * static_cast<float> (i % 40) : 0.0f;
    }
    std::vector<float> firstL; // the baseline kernel's, which every other kernel must give
    for (const auto isa : kernelsOnThisMachine())
    {
        drv::Reswing inStep, chunked;
        inStep.prepare (sr, lookahead, maxShift, 1, isa);
        chunked.prepare (sr, lookahead, maxShift, 256, isa);
        for (const auto& e : events)
        {
            inStep.events.push (e);
            chunked.events.push (e);
        }
        std::vector<float> l (total), r (total);
        const int chunks[] = { 256, 1, 37, 100, 200, 3 };
        int written = 0;
        for (int start = 0, c = 0; start < total; ++c)
        {
            const int n = std::min (chunks[c % 6], total - start);
            // Every other chunk, the writes run up to 50 samples ahead.
            const int upTo = std::min (total, start + n + (c % 2 ? 50 : 0));
            for (; written < upTo; ++written)
                chunked.write (x[static_cast<size_t> (written)], -x[static_cast<size_t> (written)]);
            chunked.read (start, n, written - start - n, add.data() + start, l.data() + start, r.data() + start);
            start += n;
        }
        for (int i = 0; i < total; ++i)
        {
            float pl = 0.0f, pr = 0.0f;
            inStep.write (x[static_cast<size_t> (i)], -x[static_cast<size_t> (i)]);
            inStep.read (i, pl, pr);
            ASSERT_EQ (pl + add[static_cast<size_t> (i)], l[static_cast<size_t> (i)]) << drv::simd::name (isa) << " sample " << i;
            ASSERT_EQ (pr + add[static_cast<size_t> (i)], r[static_cast<size_t> (i)]) << drv::simd::name (isa) << " sample " << i;
        }
        EXPECT_EQ (chunked.newDelay, inStep.newDelay);
        EXPECT_EQ (chunked.gain, inStep.gain);
        EXPECT_EQ (chunked.crossfade, 1.0f);
        if (firstL.empty())
            firstL = l;
        EXPECT_EQ (l, firstL) << drv::simd::name (isa);
    }
}

TEST (GhostNotes, CaptureFadesTheEndAndVoicesAreCapped)
{
    drv::DelayLine mid;
    mid.allocate (sr + 4.0);
    for (int i = 0; i < 5000; ++i)
        mid.write (1.0f);
    drv::GhostNotes g;
    g.prepare();
    drv::OnsetRecord r;
    r.box = drv::boxTone;
    g.capture (r, 2880, 2880, mid);
    EXPECT_EQ (g.length, 0); // only clicks and ticks donate
    r.box = drv::boxTick;
    g.capture (r, 63, 63, mid);
    EXPECT_EQ (g.length, 0); // too young
    g.capture (r, 2880, 2880, mid);
    ASSERT_EQ (g.length, 2880);

    drv::ReswingSettings swing;
    swing.pattern = drv::blockPattern (drv::customDnaIndex, {});
    for (auto& w : swing.pattern.ghost)
        w = 1.0f;
    for (auto& o : swing.pattern.offset)
        o = -0.1f;
    swing.svang = 1.0f;
    swing.stoka = 1.0f;
    swing.swingWeight = 1.0f;
    swing.samplesPerSixteenth = 6000.0;
    float markShift = 0.0f;
    int scheduled = 0;
    // The last hit came on step 10: every step up to 26 is within a bar of it.
    constexpr double lastHit = 10.0;
    for (int q = 0; q < 20; ++q)
        scheduled += g.schedule ((q + 0.3) / 4.0, 100000, lastHit, swing, lookahead, markShift);
    EXPECT_EQ (scheduled, 16);
    EXPECT_EQ (g.voices.count, 16);
    EXPECT_FLOAT_EQ (markShift, -0.025f);
    // Its target has passed (0.35 sixteenths of lead exceed the look-ahead): it starts now.
    EXPECT_EQ (g.voices[0].start, 100000);
    // The same sixteenth is scheduled once; a hit nearby prevents the ghost.
    EXPECT_FALSE (g.schedule (19.3 / 4.0, 100001, lastHit, swing, lookahead, markShift));
    g.voices.clear();
    EXPECT_FALSE (g.schedule (20.3 / 4.0, 100001, 20.2, swing, lookahead, markShift));
    // More than a bar after the last hit (or before it, the host having
    // jumped back) the pattern has stopped: no ghost, and nothing can start.
    EXPECT_FALSE (g.schedule (27.3 / 4.0, 100001, lastHit, swing, lookahead, markShift));
    EXPECT_FALSE (g.schedule (40.3 / 4.0, 100001, 60.0, swing, lookahead, markShift));
    EXPECT_TRUE (g.resting (swing, true, 28.3 / 4.0, lastHit));
    EXPECT_FALSE (g.resting (swing, true, 26.3 / 4.0, lastHit));

    // Voices play the faded sample to its end and leave.
    g.schedule (21.3 / 4.0, 0, 20.0, swing, lookahead, markShift);
    float last = 1.0f, peak = 0.0f;
    int64_t now = 0;
    for (; now < 2880; ++now)
    {
        last = g.play (now);
        peak = std::max (peak, last);
    }
    EXPECT_FLOAT_EQ (peak, 0.25f);
    EXPECT_EQ (last, 0.0f);
    EXPECT_EQ (g.play (now), 0.0f);
    EXPECT_EQ (g.voices.count, 0);
}
} // namespace
