// The groove extractor on sampled drum loops (dsp/RealCorpus.h): the tempo,
// and every step that holds notes, against where the notes were placed.

#include "dsp/HitSignals.h"
#include "dsp/RealCorpus.h"
#include "dsp/RealRun.h"
#include "groove/GrooveExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Reading
{
    double bpm = 0.0; // 0 when the extractor found no groove
    double worst = 0.0; // largest step error, in sixteenths
    int phantomSteps = 0; // steps without notes that came out with hits
};

// The loop, or its first `keep` of it, as a fragment cut from it would be.
Reading readLoop (const corpus::Loop& loop, double knownBpm, double keep = 1.0)
{
    auto mono = loop.mono();
    mono.resize (static_cast<size_t> (keep * static_cast<double> (mono.size())));
    const auto g = drv::extractGroove (mono.data(), static_cast<int> (mono.size()), corpus::rate, knownBpm);
    Reading r;
    if (g.error != drv::GrooveError::none)
        return r;
    r.bpm = g.bpm;
    for (int s = 0; s < 16; ++s)
    {
        std::vector<double> offsets;
        for (const auto& n : loop.notes)
            if (n.step % 16 == s && n.attack < static_cast<int64_t> (mono.size()))
                offsets.push_back (n.offset);
        if (offsets.empty())
        {
            r.phantomSteps += g.hits[s] > 0;
            continue;
        }
        std::sort (offsets.begin(), offsets.end());
        const double truth = offsets[offsets.size() / 2];
        r.worst = std::max (r.worst, static_cast<double> (std::abs (g.pattern.offset[s] - truth)));
    }
    return r;
}

// A jazz ride swung at the eighth: the off-beat eighth two thirds into the
// beat, every hit of it on an eighth of a straight grid at 1.5 times the tempo.
corpus::Loop jazzRideAt (double bpm)
{
    constexpr int kit = 32, brushes = 40;
    return corpus::mixLoop (
        { "jazz ride " + std::to_string (static_cast<int> (bpm)) + " swung 8ths", bpm, 0.5, 2.0,
          { { { 128, kit, 51 }, corpus::Role::ride, "x...x.x.x...x.x.x...x.x.x...x.x." },
            { { 128, kit, 44 }, corpus::Role::hat, "....x.......x.......x.......x..." },
            { { 128, kit, 36 }, corpus::Role::kick, "o...o...o...o...o...o...o...o...", 0.5f },
            { { 128, brushes, 38 }, corpus::Role::snare, "......g.......o.......o.....g.o." } },
          2.0 / 3.0 });
}

const corpus::Loop& jazzRide()
{
    static const corpus::Loop loop = jazzRideAt (100.0);
    return loop;
}

// With no tempo given, and with the loop's tempo given (from a file name, the
// user or the host), the tempo comes out right, every step that holds notes
// lies within 0.03 sixteenths of them, and no ring makes a step of its own.
TEST (RealGroove, ReadsTheTempoAndEveryPlayedStepOfSampledDrumLoops)
{
    const auto& corpusLoops = corpus::loops();
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    std::vector<const corpus::Loop*> drums;
    for (size_t i = 0; i < 6; ++i)
        drums.push_back (&corpusLoops[i]);
    drums.push_back (&jazzRide());
    std::printf ("%-26s %10s %8s %8s %10s %8s %8s\n", "loop", "found BPM", "worst", "phantom", "given BPM", "worst",
                 "phantom");
    for (const auto* drum : drums)
    {
        const auto& loop = *drum;
        const auto found = readLoop (loop, 0.0);
        const auto given = readLoop (loop, loop.bpm);
        std::printf ("%-26s %10.2f %8.3f %8d %10.2f %8.3f %8d\n", loop.name.c_str(), found.bpm, found.worst,
                     found.phantomSteps, given.bpm, given.worst, given.phantomSteps);
        for (const auto* r : { &found, &given })
        {
            EXPECT_NEAR (r->bpm, loop.bpm, 0.05) << loop.name;
            EXPECT_LE (r->worst, 0.03) << loop.name;
            EXPECT_EQ (r->phantomSteps, 0) << loop.name;
        }
    }
}

// A fragment of the two-bar ride holds too few beats for the weight on them to
// tell its swung eighths from straight eighths at 1.5 times the tempo; that it
// repeats after whole beats does. Cut anywhere, on five beats, and on seven
// beats of the faster reading (where its length speaks for the wrong tempo).
TEST (RealGroove, ASwungEighthsFragmentIsReadAtItsOwnTempo)
{
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    std::printf ("%-26s %6s %10s %8s %8s\n", "loop", "bars", "found BPM", "worst", "phantom");
    for (const double bpm : { 92.0, 100.0, 116.0 })
    {
        const auto loop = jazzRideAt (bpm);
        for (const double keep : { 0.55, 0.6, 7.0 / 12.0, 0.625, 0.7, 0.8 })
        {
            const auto r = readLoop (loop, 0.0, keep);
            std::printf ("%-26s %6.3f %10.2f %8.3f %8d\n", loop.name.c_str(), 2.0 * keep, r.bpm, r.worst,
                         r.phantomSteps);
            const auto where = ::testing::Message() << loop.name << " cut to " << 2.0 * keep << " bars";
            EXPECT_NEAR (r.bpm, bpm, 0.001 * bpm) << where;
            EXPECT_LE (r.worst, 0.03) << where;
            EXPECT_EQ (r.phantomSteps, 0) << where;
        }
    }
}

// The jazz ride's groove on a straight house loop: the open hats on the
// off-beat eighths of beats 2 and 4, where the ride swings, move later; the
// hats on the beats' other eighths stay, as the ride plays them straight.
TEST (RealGroove, ASwungEighthsGrooveSwingsAStraightLoopsOffBeats)
{
    const auto ride = jazzRide().mono();
    const auto groove = drv::extractGroove (ride.data(), static_cast<int> (ride.size()), corpus::rate);
    ASSERT_EQ (groove.error, drv::GrooveError::none);
    const auto& loop = corpus::loops().front();
    const auto run = corpus::runEngine (loop, hits::swingOnly (7), &groove.pattern);
    const double samplesPerBeat = corpus::rate * 60.0 / loop.bpm;
    int swung = 0, movedLate = 0, straight = 0, stayed = 0;
    for (const auto& n : loop.notes)
    {
        const auto* m = corpus::markOf (run, loop, n);
        if (m == nullptr || m->mark.kick != 0 || n.step % 2 != 0)
            continue;
        const double shift = m->mark.shift * samplesPerBeat; // the move planned, before the limit
        if (n.step % 8 == 6)
        {
            ++swung;
            movedLate += shift > 0.5 * run.maxShift;
        }
        else
        {
            ++straight;
            stayed += std::abs (shift) < 0.1 * run.maxShift;
        }
    }
    EXPECT_EQ (swung, 4);
    EXPECT_EQ (movedLate, swung);
    EXPECT_GT (straight, 0);
    EXPECT_EQ (stayed, straight);
}

// Two bars at a host's tempo of 1.5 times the loop's are three bars: the length
// fits, yet most loops' hits fit their own tempo clearly better, and they are
// read at it. A triplet swing is straight eighths at 1.5 times its tempo: both
// fit, and there the host decides. A host at the loop's tempo always holds.
TEST (RealGroove, AHostTempoThatFitsTheLengthButNotTheHitsGivesWay)
{
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    std::vector<const corpus::Loop*> drums;
    for (size_t i = 0; i < 6; ++i)
        drums.push_back (&corpus::loops()[i]);
    drums.push_back (&jazzRide());
    for (const auto* loop : drums)
    {
        const auto mono = loop->mono();
        const bool tripletSwing = loop->name.find ("0.67") != std::string::npos || loop == &jazzRide();
        for (const double host : { loop->bpm, 1.5 * loop->bpm })
        {
            const auto g = drv::extractGrooveNearTempo (mono.data(), static_cast<int> (mono.size()), corpus::rate, host);
            EXPECT_EQ (g.error, drv::GrooveError::none) << loop->name << ", host " << host;
            EXPECT_NEAR (g.bpm, tripletSwing ? host : loop->bpm, 0.05) << loop->name << ", host " << host;
        }
    }
}

TEST (RealGroove, TempoHintTakesTheNameThenTheUserThenAFittingHost)
{
    struct Case
    {
        double named, given, host, expected;
    };
    // Two bars at 120 BPM last 4 s: a host within 2 % of that fits, others not.
    const Case cases[] {
        { 98.0, 120.0, 124.0, 98.0 }, { 0.0, 120.0, 124.0, 120.0 }, { 0.0, 0.0, 120.0, 120.0 },
        { 0.0, 0.0, 121.0, 121.0 },   { 0.0, 0.0, 112.0, 0.0 },     { 0.0, 0.0, 0.0, 0.0 },
        { 500.0, 0.0, 0.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (drv::grooveTempoHint (c.named, c.given, c.host, 4.0), c.expected)
            << c.named << " " << c.given << " " << c.host;
}
} // namespace

