#include "dsp/Engine.h"
#include "dsp/HitSignals.h"
#include "dsp/KernelSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double sr = 48000.0;
constexpr double bpm = 120.0; // 6000 samples per sixteenth

// A prepared engine fed a mono signal (copied to both channels) in chunks of
// the given sizes, cycled; positions follow the chunks as one long block's would.
struct EngineRun
{
    std::unique_ptr<drv::Engine> engine = std::make_unique<drv::Engine>();
    std::vector<float> left, right;

    EngineRun (const drv::Params& p, const std::vector<float>& x, std::vector<int> chunks = { 512 },
               bool playing = true, double rate = sr, drv::simd::Isa isa = drv::simd::best())
        : left (x), right (x)
    {
        engine->prepare (rate, isa);
        size_t c = 0;
        for (int start = 0; start < static_cast<int> (x.size()); ++c)
        {
            const int n = std::min (chunks[c % chunks.size()], static_cast<int> (x.size()) - start);
            engine->process (p, bpm, bpm / 60.0 * start / rate, playing, left.data() + start, right.data() + start, n);
            start += n;
        }
    }

    // The described hits, without added ghost notes.
    std::vector<drv::HitMark> marks() const
    {
        const auto& v = engine->lastView();
        std::vector<drv::HitMark> out;
        for (const auto& m : v.hits)
            if (m.strength > 0.0f && m.ghost == 0)
                out.push_back (m);
        return out;
    }
};

// Silence with `hit` placed at each of the given sixteenths.
std::vector<float> hitsAt (const std::vector<float>& hit, std::initializer_list<double> sixteenths, double seconds,
                           double rate = sr)
{
    std::vector<float> x (static_cast<size_t> (seconds * rate), 0.0f);
    for (const double s : sixteenths)
    {
        const auto at = static_cast<size_t> (s * rate * 60.0 / bpm / 4.0);
        for (size_t i = 0; i < hit.size() && at + i < x.size(); ++i)
            x[at + i] += hit[i];
    }
    return x;
}

using hits::swingOnly;

TEST (Engine, PreparationSizesFollowTheSampleRate)
{
    drv::Engine e;
    e.prepare (44100.0, drv::simd::best());
    EXPECT_EQ (e.lookaheadSamples(), 1764);
    EXPECT_EQ (e.tapeCentreSamples(), 441);
    EXPECT_EQ (e.maxShiftSamples(), 1412);
    EXPECT_EQ (e.latencySamples(), 1764 + 441 - 2 + 64);
    e.prepare (48000.0, drv::simd::best());
    EXPECT_EQ (e.maxShiftSamples(), 1536);
}

// Closed means straight through even where hits are found: the loud click
// train over a steady tone comes out exactly as the same signal a thousand
// times quieter, which is too quiet to make an onset, scaled back up. (A lift
// in the 14 ms before each hit would show on the tone.)
TEST (Engine, ClosedDialIsLinearEvenWithHits)
{
    drv::Params p;
    p.dravel = 0.0f;
    const auto click = hits::click (sr, 600);
    auto train = hitsAt (click, { 0.0, 1.0, 3.0, 4.0, 5.5, 8.0, 10.25, 12.0, 13.0, 14.0, 15.0 }, 2.5);
    for (size_t i = 0; i < train.size(); ++i)
        train[i] += static_cast<float> (0.02 * std::sin (hits::twoPi * 440.0 * i / sr));
    auto quiet = train;
    for (auto& v : quiet)
        v *= 0.001f;

    const EngineRun loud (p, train);
    const EngineRun soft (p, quiet);
    EXPECT_GE (loud.marks().size(), 10u);
    EXPECT_TRUE (soft.marks().empty());
    float peak = 0.0f;
    for (size_t i = 0; i < train.size(); ++i)
    {
        ASSERT_NEAR (loud.left[i], 1000.0f * soft.left[i], 2e-5f) << "sample " << i;
        peak = std::max (peak, std::abs (loud.left[i]));
    }
    EXPECT_GT (peak, 0.5f);
    for (const auto& m : loud.marks())
        EXPECT_EQ (m.shift, 0.0f);
}

TEST (Engine, ShuffleMovesTheEvenSixteenthsInTheMarks)
{
    const auto click = hits::click (sr, 600);
    const EngineRun run (swingOnly (1), hitsAt (click, { 4.0, 5.0, 6.0, 7.0 }, 1.5));
    const auto marks = run.marks();
    ASSERT_EQ (marks.size(), 4u);
    for (const auto& m : marks)
    {
        const bool even = std::lround (m.beat * 4.0f) % 2 == 1;
        // Detection trails the grid by a few samples, which the move takes back.
        EXPECT_NEAR (m.shift, even ? 0.04f : 0.0f, 2e-3f) << m.beat;
        EXPECT_EQ (m.box, drv::boxClick);
        EXPECT_EQ (m.kick, 0);
    }
}

// A kick: a 55 Hz thump with a little click on top.
std::vector<float> kick()
{
    auto x = hits::click (sr, 9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.15f * x[i] + static_cast<float> (0.8 * std::sin (hits::twoPi * 55.0 * i / sr) * std::exp (-(i / sr) / 0.05));
    return hits::fadeOut (x, 960);
}

TEST (Engine, KicksAreNeitherMovedNorRelevelled)
{
    // Off the grid, where any other hit would be pulled.
    const auto signal = hitsAt (kick(), { 4.3, 9.3 }, 2.0);
    const EngineRun swung (swingOnly (3), signal);
    auto closedParams = swingOnly (3);
    closedParams.mangd = 0.0f;
    const EngineRun still (closedParams, signal);

    // The thump's tail may make onsets of its own; every one is a kick.
    const auto marks = swung.marks();
    ASSERT_GE (marks.size(), 2u);
    for (const auto& m : marks)
    {
        EXPECT_EQ (m.kick, 1);
        EXPECT_EQ (m.shift, 0.0f);
    }
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_EQ (swung.left[i], still.left[i]) << "sample " << i;

    // The same place without the thump is moved and sounds different.
    const EngineRun clicks (swingOnly (3), hitsAt (hits::click (sr, 600), { 4.3, 9.3 }, 2.0));
    ASSERT_EQ (clicks.marks().size(), 2u);
    EXPECT_LT (clicks.marks()[0].shift, -0.01f);
}

// A kick whose body below 120 Hz swells over its first milliseconds (time
// constant `swell`), as a sampled kick's does, under a beater that peaks at once.
std::vector<float> swellingKick (double swell)
{
    auto x = hits::click (sr, 9600);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = i / sr;
        x[i] = 0.3f * x[i]
               + static_cast<float> (0.6 * std::sin (hits::twoPi * 50.0 * t) * (1.0 - std::exp (-t / swell)) * std::exp (-t / 0.1));
    }
    return hits::fadeOut (x, 960);
}

TEST (Engine, AKickIsToldApartBeforeItsBodyShows)
{
    // Two places where the move must be decided a few milliseconds after the
    // attack, before the body shows below 120 Hz: a step the groove pulls
    // early, and a step right after a click pulled early, whose read the
    // kick would otherwise meet 32 ms ahead of its time. A body that shows
    // only some 10 ms in is told after that decision: the move placed then
    // is taken back while the read can still come to rest before the kick,
    // as late as that can be for a kick pulled the full 32 ms early.
    struct Case
    {
        double swell, early; // the kick pulled early sits this many sixteenths late
    };
    for (const Case c : { Case { 0.004, 4.3 }, Case { 0.010, 4.2 }, Case { 0.008, 4.3 } })
    {
        SCOPED_TRACE (c.swell);
        auto signal = hitsAt (swellingKick (c.swell), { c.early, 9.0 }, 2.0);
        const auto click = hitsAt (hits::click (sr, 600), { 8.3 }, 2.0);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += click[i];
        const EngineRun swung (swingOnly (3), signal);
        auto closedParams = swingOnly (3);
        closedParams.mangd = 0.0f;
        const EngineRun still (closedParams, signal);

        int kicks = 0;
        for (const auto& m : swung.marks())
            if (m.kick == 1)
            {
                ++kicks;
                EXPECT_EQ (m.shift, 0.0f) << m.beat;
            }
            else
                EXPECT_LT (m.shift, -0.01f) << "only the click moves: " << m.beat;
        EXPECT_GE (kicks, 2);
        // Each kick comes out once and in place: from 40 ms before it (where a
        // copy moved early would sound) to its tail, as if nothing moved.
        const int latency = swung.engine->latencySamples();
        for (const double at : { c.early, 9.0 })
        {
            const auto from = static_cast<size_t> (at * sr * 60.0 / bpm / 4.0 - 0.040 * sr + latency);
            float peak = 0.0f, worst = 0.0f;
            for (size_t i = from; i < from + static_cast<size_t> (0.2 * sr); ++i)
            {
                peak = std::max (peak, std::abs (still.left[i]));
                worst = std::max (worst, std::abs (swung.left[i] - still.left[i]));
            }
            EXPECT_LT (worst, 0.01f * peak) << "kick at " << at;
        }
    }
}

TEST (Engine, AKickSwallowedByAMovedHitsHoldOffComesToRest)
{
    // Over a held bass, a click a tenth of a step early (the bass note's
    // own) is moved onto its step; the kick 12 ms after it, inside the
    // click's hold-off, finds no onset of its own and would be carried with
    // the click. Its body rises below 120 Hz out of the bass's ring: the
    // read is at rest when the kick arrives, which comes out as if nothing
    // moved.
    auto signal = hitsAt (swellingKick (0.004), { 12.0 }, 2.0);
    const auto click = hitsAt (hits::click (sr, 600), { 11.9 }, 2.0);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += 0.15f * click[i] + static_cast<float> (0.2 * std::sin (hits::twoPi * 45.0 * i / sr));
    const EngineRun swung (swingOnly (3), signal);
    auto closedParams = swingOnly (3);
    closedParams.mangd = 0.0f;
    const EngineRun still (closedParams, signal);

    const auto from = static_cast<size_t> (12.0 * sr * 60.0 / bpm / 4.0 + swung.engine->latencySamples());
    float peak = 0.0f, worst = 0.0f;
    for (size_t i = from; i < from + static_cast<size_t> (0.1 * sr); ++i)
    {
        peak = std::max (peak, std::abs (still.left[i]));
        worst = std::max (worst, std::abs (swung.left[i] - still.left[i]));
    }
    EXPECT_LT (worst, 0.01f * peak);
    // The click itself is moved.
    const auto marks = swung.marks();
    EXPECT_TRUE (std::any_of (marks.begin(), marks.end(), [] (const drv::HitMark& m) {
        return std::abs (m.beat - 2.975f) < 0.01f && m.kick == 0 && m.shift > 0.01f;
    }));
}

TEST (Engine, EveryBoxIsReachedByItsHit)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<float> (double, int)> make;
        drv::HitBox box;
    };
    const Case cases[] {
        { "click", hits::click, drv::boxClick },
        { "tick", [] (double rate, int n) { return hits::tick (rate, n); }, drv::boxTick },
        { "voice", [] (double rate, int n) { return hits::voice (rate, n); }, drv::boxVoice },
        // Its vowel comes after the usual frame: the box is settled late.
        { "aspirated syllable", hits::aspiratedSyllable, drv::boxVoice },
        // A long breath whose vowel rises as an onset of its own: the
        // syllable is named by its vowel.
        { "breathed syllable", hits::breathedSyllable, drv::boxVoice },
        { "tone", [] (double rate, int n) { return hits::tone (rate, n); }, drv::boxTone },
        { "noise", [] (double rate, int n) { return hits::noise (rate, n); }, drv::boxNoise },
    };
    for (const double rate : { 48000.0, 192000.0 })
        for (const auto& c : cases)
        {
            drv::Params p; // the default preset values
            const EngineRun run (p, hitsAt (c.make (rate, static_cast<int> (0.2 * rate)), { 4.0, 8.0, 12.0 }, 2.0, rate),
                                 { 512 }, true, rate);
            // Sustained hits may make further onsets inside them; the box
            // belongs to the onset at the hit's start.
            int found = 0;
            for (const auto& m : run.marks())
                if (std::abs (m.beat - std::round (m.beat)) < 0.01f)
                {
                    EXPECT_EQ (m.box, c.box) << c.name << " at beat " << m.beat << ", " << rate << " Hz";
                    ++found;
                }
            EXPECT_EQ (found, 3) << c.name << ", " << rate << " Hz";
        }
}

// A hit struck with a hat is named by what carries on after the hat: a chord
// is a tone; a snare's decaying noise is not, nor a chord already ringing
// before the hat. At the usual rates and at one the frame is averaged down at.
TEST (Engine, ChordStruckWithAHatIsATone)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int n = static_cast<int> (0.2 * rate);
        std::vector<float> chord (static_cast<size_t> (n), 0.0f), snare = hits::darkNoise (rate, n, 1200.0, 5);
        for (const double f0 : { 261.6, 311.1, 392.0 })
        {
            const auto note = hits::tone (rate, n, f0);
            for (int i = 0; i < n; ++i)
                chord[static_cast<size_t> (i)] += 0.5f * note[static_cast<size_t> (i)];
        }
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        std::vector<float> hat (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            hat[static_cast<size_t> (i)] = u (rng) * static_cast<float> (std::exp (-i / rate / 0.012));
            snare[static_cast<size_t> (i)] *= static_cast<float> (4.0 * std::exp (-i / rate / 0.04));
        }
        const auto with = [&] (const std::vector<float>& body, int delay)
        {
            auto x = hat;
            for (int i = delay; i < n; ++i)
                x[static_cast<size_t> (i)] += body[static_cast<size_t> (i - delay)];
            return x;
        };
        // The chord struck half a sixteenth (62.5 ms) before the hat.
        auto ringing = hitsAt (hat, { 4.0, 8.0, 12.0 }, 2.0, rate);
        const auto early = hitsAt (chord, { 3.5, 7.5, 11.5 }, 2.0, rate);
        for (size_t i = 0; i < ringing.size(); ++i)
            ringing[i] += early[i];
        const auto on = [&] (const std::vector<float>& hit) { return hitsAt (hit, { 4.0, 8.0, 12.0 }, 2.0, rate); };
        struct Case
        {
            const char* name;
            std::vector<float> input;
            bool tone;
        };
        const Case cases[] { { "chord with a hat", on (with (chord, 0)), true },
                             { "snare with a hat", on (with (snare, 0)), false },
                             { "hat over a ringing chord", ringing, false } };
        for (const auto& c : cases)
        {
            const EngineRun run (drv::Params(), c.input, { 512 }, true, rate);
            int found = 0;
            for (const auto& m : run.marks())
                if (std::abs (m.beat - std::round (m.beat)) < 0.02f)
                {
                    EXPECT_EQ (m.box == drv::boxTone, c.tone) << c.name << " at " << rate << " Hz: box " << int (m.box);
                    ++found;
                }
            EXPECT_EQ (found, 3) << c.name << " at " << rate << " Hz";
        }
    }
}

TEST (Engine, DefaultSwitchesThrowTonesButNeverClicksByChance)
{
    auto p = swingOnly (0);
    p.kast = 1.0f;
    // The last beat of each bar, where throws are likeliest.
    const std::initializer_list<double> places { 12.0, 14.0, 28.0, 30.0, 44.0, 46.0 };
    const EngineRun tones (p, hitsAt (hits::tone (sr, 9600), places, 3.5));
    const EngineRun clicks (p, hitsAt (hits::click (sr, 600), places, 3.5));
    int thrownTones = 0, thrownClicks = 0;
    for (const auto& m : tones.marks())
        thrownTones += m.thrown;
    for (const auto& m : clicks.marks())
        thrownClicks += m.thrown;
    EXPECT_GT (thrownTones, 0);
    EXPECT_EQ (thrownClicks, 0);
}

// Every family in, throws on every box, ticks on and off the grid over two
// bars: hits are moved, ghosts are played and throws decided mid-block.
drv::Params busyParams()
{
    drv::Params p; // default preset values, every family in
    p.dravel = 1.0f;
    p.stoka = 1.0f;
    p.kast = 1.0f;
    for (auto& on : p.kastBox)
        on = true;
    return p;
}

std::vector<float> busyLoop()
{
    std::vector<float> loop;
    for (int bar = 0; bar < 2; ++bar)
    {
        const auto x = hitsAt (hits::tick (sr, 2400), { 0.0, 2.0, 3.1, 6.0, 7.0, 9.9, 12.0, 14.0 }, 2.0);
        loop.insert (loop.end(), x.begin(), x.end());
    }
    return loop;
}

TEST (Engine, ChunkSizesDoNotChangeTheResult)
{
    const auto p = busyParams();
    const auto loop = busyLoop();
    // Throws decided in the middle of a block must open at the same sample
    // however the block is cut.
    const EngineRun whole (p, loop, { 8192 });
    const EngineRun mono (p, loop, { 2048, 2048, 904 });
    const EngineRun odd (p, loop, { 1, 37, 4096, 333 });
    ASSERT_GT (whole.marks().size(), 10u);
    for (size_t i = 0; i < loop.size(); ++i)
    {
        ASSERT_EQ (whole.left[i], mono.left[i]) << "sample " << i;
        ASSERT_EQ (whole.left[i], odd.left[i]) << "sample " << i;
    }
    const auto a = whole.marks(), b = odd.marks();
    ASSERT_EQ (a.size(), b.size());
    int thrown = 0;
    for (const auto& m : a)
        thrown += m.thrown;
    EXPECT_GE (thrown, 3);
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].beat, b[i].beat);
        EXPECT_EQ (a[i].shift, b[i].shift);
        EXPECT_EQ (a[i].ghost, b[i].ghost);
    }
}

// Blocks of one sample take every step in the plain order, sample after
// sample; longer blocks run the input's first steps and the reswing reads
// over whole chunks around the per-sample decisions. Each kernel gives the
// same bits both ways, and the same as every other kernel.
TEST (Engine, ChunkedInputGivesThePlainOrderOnEveryKernel)
{
    const auto p = busyParams();
    const auto loop = busyLoop();
    std::vector<float> first;
    for (const auto isa : kernelsOnThisMachine())
    {
        const EngineRun plain (p, loop, { 1 }, true, sr, isa);
        const EngineRun chunked (p, loop, { 512 }, true, sr, isa);
        // Kernels of every set give the same bits, so only the stages can
        // tell which set they run.
        chunked.engine->visitKernelSets ([isa] (const char* stage, drv::simd::Isa set)
                                         { EXPECT_STREQ (drv::simd::name (set), drv::simd::name (isa)) << stage; });
        for (size_t i = 0; i < loop.size(); ++i)
        {
            ASSERT_EQ (plain.left[i], chunked.left[i]) << drv::simd::name (isa) << " sample " << i;
            ASSERT_EQ (plain.right[i], chunked.right[i]) << drv::simd::name (isa) << " sample " << i;
        }
        if (first.empty())
            first = chunked.left;
        EXPECT_EQ (chunked.left, first) << drv::simd::name (isa);
        // The material moves hits and plays ghosts.
        int moved = 0, ghosts = 0;
        for (const auto& m : chunked.engine->lastView().hits)
        {
            moved += m.strength > 0.0f && m.ghost == 0 && m.shift != 0.0f;
            ghosts += m.ghost;
        }
        EXPECT_GE (moved, 2) << drv::simd::name (isa);
        EXPECT_GE (ghosts, 1) << drv::simd::name (isa);
    }
}

TEST (Engine, EmptyBlockOnlyRepublishes)
{
    drv::Params p;
    const auto x = hitsAt (hits::tick (sr, 2400), { 1.0, 3.0, 6.0 }, 0.5);
    auto withEmpty = x, plain = x, withEmptyR = x, plainR = x;
    drv::Engine a, b;
    a.prepare (sr, drv::simd::best());
    b.prepare (sr, drv::simd::best());
    const int half = static_cast<int> (x.size() / 2);
    a.process (p, bpm, 0.0, true, withEmpty.data(), withEmptyR.data(), half);
    b.process (p, bpm, 0.0, true, plain.data(), plainR.data(), half);

    const uint32_t before = a.viewVersion();
    a.process (p, 90.0, 3.0, false, nullptr, nullptr, 0);
    EXPECT_EQ (a.viewVersion(), before + 2);
    EXPECT_EQ (a.bpm.load(), 90.0);
    EXPECT_FALSE (a.playing.load());
    EXPECT_FALSE (a.lastView().playing);
    // The snapshot's beat is dated as it leaves: the block end less the latency.
    EXPECT_NEAR (a.lastView().beat, 3.0 - a.latencySamples() * 1.5 / sr, 1e-5);

    const double at = bpm / 60.0 * half / sr;
    const int rest = static_cast<int> (x.size()) - half;
    a.process (p, bpm, at, true, withEmpty.data() + half, withEmptyR.data() + half, rest);
    b.process (p, bpm, at, true, plain.data() + half, plainR.data() + half, rest);
    EXPECT_EQ (withEmpty, plain);
}
} // namespace
