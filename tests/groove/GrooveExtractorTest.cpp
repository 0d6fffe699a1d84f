#include "groove/GrooveExtractor.h"
#include "groove/DrumLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace groovetest;

namespace
{
constexpr double rate = 48000.0;

drv::GrooveAnalysis extract (const std::vector<float>& audio, double sampleRate = rate)
{
    return drv::extractGroove (audio.data(), static_cast<int> (audio.size()), sampleRate);
}

// The same at a tempo the caller gives.
drv::GrooveAnalysis extractAt (const std::vector<float>& audio, double bpm)
{
    return drv::extractGroove (audio.data(), static_cast<int> (audio.size()), rate, bpm);
}

// Every step of the recipe's groove read where it lies, and, `inEveryBar`,
// heard in every bar.
void expectTheGrooveOf (const LoopRecipe& recipe, const drv::GrooveAnalysis& result, bool inEveryBar)
{
    ASSERT_EQ (result.error, drv::GrooveError::none);
    for (int s = 0; s < 16; ++s)
    {
        if (inEveryBar)
            EXPECT_EQ (result.hits[s], recipe.bars) << "step " << s;
        EXPECT_NEAR (result.pattern.offset[s], recipe.groove.offset[s], 0.03) << "step " << s;
    }
}

// Eighths on the beat and off it; sixteenths 1, 5, 9, 13 soft and late, 3, 7,
// 11, 15 empty but for the ghosts; uneven beats, so the grid is not simply the
// hits' mean.
LoopRecipe lazyLoop()
{
    LoopRecipe recipe;
    const float offsets[16] { 0, 0.22f, 0.04f, 0, -0.02f, 0.24f, 0.06f, 0.1f, 0.01f, 0.2f, 0.02f, 0, -0.03f, 0.18f, 0.08f, 0.12f };
    const float velocities[16] { 1, 0.3f, 0.55f, 0, 0.9f, 0.3f, 0.55f, 0, 0.95f, 0.3f, 0.55f, 0, 0.85f, 0.3f, 0.55f, 0 };
    std::copy (offsets, offsets + 16, recipe.groove.offset);
    std::copy (velocities, velocities + 16, recipe.groove.velocity);
    recipe.ghosts = { { 0, 7, 0.12f }, { 2, 7, 0.12f }, { 1, 15, 0.1f }, { 2, 15, 0.1f }, { 3, 15, 0.1f } };
    return recipe;
}

// Offsets the extractor should report: the truth with the grid placed on the
// beats (the median of the beat steps' offsets moved to zero).
std::vector<double> expectedOffsets (const LoopRecipe& recipe)
{
    std::vector<double> beats;
    for (int s = 0; s < 16; s += 4)
        beats.push_back (recipe.groove.offset[s]);
    std::sort (beats.begin(), beats.end());
    const double anchor = 0.5 * (beats[1] + beats[2]);
    std::vector<double> expected;
    for (int s = 0; s < 16; ++s)
        expected.push_back (recipe.groove.offset[s] - anchor);
    return expected;
}

// The shuffle with a kick on every beat.
LoopRecipe shuffleWithKicks (double bpm)
{
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bpm = bpm;
    recipe.kickOnBeats = true;
    return recipe;
}

bool hasHits (const LoopRecipe& recipe, int step)
{
    if (recipe.groove.velocity[step] > 0.0f || (recipe.kickOnBeats && step % 4 == 0))
        return true;
    return std::any_of (recipe.ghosts.begin(), recipe.ghosts.end(), [step] (const Ghost& g) { return g.step == step; });
}
} // namespace

TEST (GrooveExtractor, MeasuresOffsetsAccentsAndGhostsOfKnownLoops)
{
    for (const bool lazy : { false, true })
    {
        for (const bool kick : { false, true })
        {
            for (const double bpm : { 90.0, 104.0, 122.0, 137.0, 160.0 })
            {
                auto recipe = lazy ? lazyLoop() : LoopRecipe {};
                if (! lazy)
                    recipe.groove = shuffleGroove();
                recipe.bpm = bpm;
                recipe.kickOnBeats = kick;
                const auto result = extract (renderLoop (recipe, rate));
                const auto where = ::testing::Message() << (lazy ? "lazy" : "shuffle") << " at " << bpm
                                                       << (kick ? " with kick" : "");

                ASSERT_EQ (result.error, drv::GrooveError::none) << where;
                EXPECT_NEAR (result.bpm, bpm, 0.001) << where;
                EXPECT_EQ (result.bars, 4) << where;

                const auto expected = expectedOffsets (recipe);
                for (int s = 0; s < 16; ++s)
                {
                    EXPECT_EQ (result.hits[s] > 0, hasHits (recipe, s)) << where << " step " << s;
                    if (hasHits (recipe, s))
                        EXPECT_NEAR (result.pattern.offset[s], expected[static_cast<size_t> (s)], 0.03) << where << " step " << s;
                    else
                        EXPECT_EQ (result.pattern.offset[s], 0.0f) << where << " step " << s;
                }

                // Accents: of two steps played by the same drum, the clearly louder
                // one comes out louder; the loudest step is 1.
                EXPECT_FLOAT_EQ (*std::max_element (result.pattern.velocity, result.pattern.velocity + 16), 1.0f);
                for (int a = 0; a < 16; ++a)
                    for (int b = 0; b < 16; ++b)
                        if (voiceOf (a) == voiceOf (b) && recipe.groove.velocity[a] >= recipe.groove.velocity[b] + 0.15f)
                            EXPECT_GT (result.pattern.velocity[a], result.pattern.velocity[b]) << where << " steps " << a << ", " << b;

                // Ghosts exactly where they were placed, weighted by the share of bars.
                for (int s = 0; s < 16; ++s)
                {
                    const auto placed = std::count_if (recipe.ghosts.begin(), recipe.ghosts.end(),
                                                       [s] (const Ghost& g) { return g.step == s; });
                    EXPECT_FLOAT_EQ (result.pattern.ghost[s], placed / 4.0f) << where << " step " << s;
                }
            }
        }
    }
}

TEST (GrooveExtractor, AStrayHitInOneBarDoesNotMoveItsStep)
{
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bpm = 141.0;
    auto hits = hitsOf (recipe);
    const double sixteenth = 15.0 / recipe.bpm;
    for (auto& hit : hits)
        if (std::abs (hit.seconds - (2 * 16 + 6) * sixteenth) < 0.01)
            hit.seconds += 0.35 * sixteenth; // a late hit in the third bar
    const auto result = extract (render (hits, rate, recipe.bars * 240.0 / recipe.bpm));
    ASSERT_EQ (result.error, drv::GrooveError::none);
    EXPECT_NEAR (result.pattern.offset[6], 0.0, 0.03);
    EXPECT_NEAR (result.pattern.offset[5], 0.16, 0.03);
}

// A bass note may swell in below 150 Hz for several ms before its pluck
// rises above: it is played where it starts, not where the pluck comes.
TEST (GrooveExtractor, ABassNoteThatSwellsInBelowIsDatedFromItsStart)
{
    constexpr double pluckSeconds = 0.011;
    // How loud the body is before the pluck, at a time from the note's start.
    const std::pair<const char*, double (*) (double)> leadIns[] {
        { "swelling 40 dB", [] (double t) { return std::pow (10.0, 2.0 * (t / pluckSeconds - 1.0)); } },
        { "quiet at first", [] (double) { return 0.05; } },
    };
    for (const auto& [name, leadIn] : leadIns)
    {
        // Hats and snares on the even sixteenths; the bass alone plays the
        // odd steps 3, 7, 11 and 15, swung 0.16 late.
        LoopRecipe recipe;
        recipe.groove = shuffleGroove();
        for (int s = 1; s < 16; s += 2)
            recipe.groove.velocity[s] = 0.0f;
        auto audio = renderLoop (recipe, rate);
        const double sixteenth = 15.0 / recipe.bpm;
        Noise noise { 5u };
        for (int k = 3; k < 16 * recipe.bars; k += 4)
        {
            const auto first = static_cast<size_t> (std::ceil ((k + 0.16) * sixteenth * rate));
            for (size_t i = 0; i < static_cast<size_t> (0.3 * rate) && first + i < audio.size(); ++i)
            {
                const double t = i / rate;
                const double body = t < pluckSeconds ? leadIn (t) : std::exp (-(t - pluckSeconds) / 0.1);
                const double pluck = t < pluckSeconds ? 0.0 : 0.4 * noise.next() * std::exp (-(t - pluckSeconds) / 0.002);
                audio[first + i] += static_cast<float> (0.6 * body * std::sin (6.283185307179586 * 55.0 * t) + pluck);
            }
        }

        const auto result = extractAt (audio, recipe.bpm);
        ASSERT_EQ (result.error, drv::GrooveError::none) << name;
        for (int s = 3; s < 16; s += 4)
        {
            EXPECT_EQ (result.hits[s], recipe.bars) << name << " step " << s;
            EXPECT_NEAR (result.pattern.offset[s], 0.16, 0.03) << name << " step " << s;
        }
    }
}

// A bar may hold two notes on one sixteenth (a swung off-beat played early
// and a straight ghost): the step is read where the bars holding one note
// there play it, not from whichever of the two is louder.
TEST (GrooveExtractor, TwoNotesOnOneSixteenthReadWhereTheOtherBarsPlayIt)
{
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bpm = 90.0;
    recipe.groove.offset[3] = -0.35f;
    auto hits = hitsOf (recipe);
    const double sixteenth = 15.0 / recipe.bpm;
    for (const int bar : { 1, 3 })
        hits.push_back ({ (bar * 16 + 3) * sixteenth, 0.9f, Voice::snare });
    const auto result = extractAt (render (hits, rate, recipe.bars * 240.0 / recipe.bpm), recipe.bpm);
    ASSERT_EQ (result.error, drv::GrooveError::none);
    EXPECT_EQ (result.hits[3], recipe.bars);
    EXPECT_NEAR (result.pattern.offset[3], -0.35, 0.03);
}

// A faint tick a few ms before each beat's hit (a sample's lead-in, a stick
// touching the rim) must not make the hit after it late.
TEST (GrooveExtractor, AFaintTickJustBeforeAHitDoesNotMoveItsStep)
{
    const auto recipe = shuffleWithKicks (122.0);
    auto hits = hitsOf (recipe);
    for (int beat = 0; beat < 4 * recipe.bars; ++beat)
        hits.push_back ({ beat * 60.0 / recipe.bpm - 0.012, 0.03f, Voice::hat });
    const auto audio = render (hits, rate, recipe.bars * 240.0 / recipe.bpm);

    expectTheGrooveOf (recipe, extractAt (audio, recipe.bpm), true);
}

// A sampled drum may end in a click of a millisecond or two where its sample
// stops, long after the hit (some General MIDI banks' kicks and snares do),
// and a sampled bass may hold one with a thump of half a cycle below 150 Hz
// (heard here where no kick rings below): it falls back at once to where it
// came from and plays no step.
TEST (GrooveExtractor, AClickWhereASampleEndsPlaysNoStep)
{
    for (const float thump : { 0.0f, 0.05f })
    {
        auto recipe = shuffleWithKicks (100.0);
        recipe.kickOnBeats = thump == 0.0f;
        for (int s = 1; s < 16; s += 2)
            recipe.groove.velocity[s] = 0.0f;
        auto audio = renderLoop (recipe, rate);
        const double sixteenth = 15.0 / recipe.bpm;
        Noise noise { 7u };
        for (int bar = 0; bar < recipe.bars; ++bar)
            for (const double after : { 4.0 + 1.3, 12.0 + 1.3 })
            {
                const auto first = static_cast<size_t> (std::lround ((bar * 16 + after) * sixteenth * rate));
                for (size_t i = 0; i < static_cast<size_t> (0.0015 * rate) && first + i < audio.size(); ++i)
                    audio[first + i] += 0.1f * noise.next();
                for (size_t i = 0; i < static_cast<size_t> (rate / 220.0) && first + i < audio.size(); ++i)
                    audio[first + i] += thump * static_cast<float> (std::sin (6.283185307179586 * 110.0 * i / rate));
            }

        const auto result = extractAt (audio, recipe.bpm);
        ASSERT_EQ (result.error, drv::GrooveError::none) << "thump " << thump;
        for (int s = 0; s < 16; ++s)
        {
            EXPECT_EQ (result.hits[s] > 0, s % 2 == 0) << "thump " << thump << " step " << s;
            EXPECT_NEAR (result.pattern.offset[s], 0.0, 0.03) << "thump " << thump << " step " << s;
        }
    }
}

// Over a steady wash (a shaker, a held open hat) a soft hat that barely rises
// plays an otherwise empty step when it lies where the grid places it; a like
// rise off the grid (a sample's ring swelling again) plays none.
TEST (GrooveExtractor, ASoftHatInAWashPlaysItsStepOnlyOnTheGrid)
{
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bpm = 120.0;
    for (int s = 1; s < 16; s += 2)
        recipe.groove.velocity[s] = 0.0f;
    auto hits = hitsOf (recipe);
    const double sixteenth = 15.0 / recipe.bpm;
    for (int bar = 0; bar < recipe.bars; ++bar)
    {
        hits.push_back ({ (bar * 16 + 7) * sixteenth, 0.05f, Voice::hat });
        hits.push_back ({ (bar * 16 + 10.6) * sixteenth, 0.07f, Voice::hat });
    }
    auto audio = render (hits, rate, recipe.bars * 240.0 / recipe.bpm);
    Noise noise { 3u };
    for (auto& x : audio)
        x += 0.03f * noise.next();

    const auto result = extractAt (audio, recipe.bpm);
    ASSERT_EQ (result.error, drv::GrooveError::none);
    EXPECT_GT (result.hits[7], 0);
    EXPECT_NEAR (result.pattern.offset[7], 0.0, 0.03);
    EXPECT_EQ (result.hits[11], 0);
}

// A sound that swells in over 15 ms (a shaker, a bowed or brushed stroke) is
// dated from where it starts, not from where it is loud enough to notice.
TEST (GrooveExtractor, ASoundThatSwellsInIsDatedFromItsStart)
{
    const auto recipe = shuffleWithKicks (160.0);
    auto hits = hitsOf (recipe);
    hits.erase (std::remove_if (hits.begin(), hits.end(), [] (const Hit& h) { return h.voice == Voice::hat && h.level < 0.5f; }),
                hits.end());
    auto audio = render (hits, rate, recipe.bars * 240.0 / recipe.bpm);
    Noise noise { 99u };
    const double sixteenth = 15.0 / recipe.bpm;
    for (int k = 1; k < 16 * recipe.bars; k += 2)
    {
        const auto first = static_cast<size_t> (std::ceil ((k + recipe.groove.offset[1]) * sixteenth * rate));
        for (size_t i = 0; i < static_cast<size_t> (0.06 * rate) && first + i < audio.size(); ++i)
        {
            const double t = i / rate;
            audio[first + i] += static_cast<float> (0.8 * noise.next() * std::min (1.0, t / 0.015) * std::exp (-t / 0.03));
        }
    }

    expectTheGrooveOf (recipe, extractAt (audio, recipe.bpm), false);
}

// A hat struck over a held chord whose notes beat against each other: the
// chord's swell just before the hat must not date the hat early.
TEST (GrooveExtractor, AHatOverABeatingChordIsDatedWhereItRisesAboveTheChord)
{
    auto recipe = shuffleWithKicks (118.0);
    auto audio = renderLoop (recipe, rate);
    constexpr double twoPi = 6.283185307179586;
    for (size_t i = 0; i < audio.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        audio[i] += static_cast<float> (0.1 * std::sin (twoPi * 2000.0 * t) + 0.05 * std::sin (twoPi * 2061.0 * t));
    }

    expectTheGrooveOf (recipe, extractAt (audio, recipe.bpm), true);
}

TEST (GrooveExtractor, FindsTheGridOfALoopThatIsNotWholeBars)
{
    // Two and a half bars of shuffle with a bit of silence before the first hit.
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bpm = 113.0;
    recipe.bars = 3;
    auto audio = renderLoop (recipe, rate);
    audio.resize (static_cast<size_t> (audio.size() * 2.5 / 3.0));
    audio.insert (audio.begin(), static_cast<size_t> (0.004 * rate), 0.0f);

    const auto result = extract (audio);
    ASSERT_EQ (result.error, drv::GrooveError::none);
    EXPECT_NEAR (result.bpm, 113.0, 0.05);
    for (int s = 0; s < 16; ++s)
        EXPECT_NEAR (result.pattern.offset[s], recipe.groove.offset[s], 0.03) << s;
}

// A ride on the beats and on the off-beat eighths `offBeat` of a beat in, a
// snare on 2 and 4, a kick on 1.
std::vector<float> swungRide (double bpm, int bars, double offBeat)
{
    const double beat = 60.0 / bpm;
    std::vector<Hit> hits;
    for (int b = 0; b < 4 * bars; ++b)
    {
        hits.push_back ({ b * beat, 0.6f, Voice::hat });
        hits.push_back ({ (b + offBeat) * beat, 0.4f, Voice::hat });
        if (b % 2 == 1)
            hits.push_back ({ b * beat, 0.8f, Voice::snare });
        if (b % 4 == 0)
            hits.push_back ({ b * beat, 0.8f, Voice::kick });
    }
    return render (hits, rate, 4 * bars * beat);
}

TEST (GrooveExtractor, SwungEighthsAtAGivenTempoKeepTheBeatsOnTheBeatSteps)
{
    // From the off-beats two thirds of a beat in, the beats lie a third of an
    // eighth late, so a swung sixteenth grid could take the off-beats for its
    // beats.
    const auto audio = swungRide (100.0, 2, 2.0 / 3.0);
    const auto result = extractAt (audio, 100.0);
    ASSERT_EQ (result.error, drv::GrooveError::none);
    for (int s = 0; s < 16; ++s)
    {
        EXPECT_EQ (result.hits[s], s % 4 == 0 || s % 4 == 3 ? 2 : 0) << s;
        // A straight off-beat, a step earlier, is pulled to the same place.
        const double expected = s % 4 == 3 ? -1.0 / 3.0 : s % 4 == 2 ? 2.0 / 3.0 : 0.0;
        EXPECT_NEAR (result.pattern.offset[s], expected, 0.01) << s;
        if (s % 4 == 2)
            EXPECT_EQ (result.pattern.velocity[s], result.pattern.velocity[s + 1]) << s;
    }
}

TEST (GrooveExtractor, SwungEighthsAreReadAtTheirOwnTempoFromTheHitsAlone)
{
    // Off-beats two thirds of a beat in are straight eighths at 1.5 times the
    // tempo; the loop's length in bars and the weight on its beats tell them
    // apart.
    // Every bar's off-beats land on one step, also where the swing lies
    // halfway between two sixteenths.
    struct Case
    {
        double bpm;
        int bars;
        double offBeat; // of a beat
    };
    for (const auto& c : { Case { 100.0, 2, 2.0 / 3.0 }, Case { 100.0, 1, 2.0 / 3.0 }, Case { 96.0, 4, 2.0 / 3.0 },
                           Case { 120.0, 2, 0.6 }, Case { 112.0, 2, 0.625 }, Case { 140.0, 4, 0.7 } })
    {
        const auto audio = swungRide (c.bpm, c.bars, c.offBeat);
        const auto result = extract (audio);
        const auto where = ::testing::Message() << c.bpm << " BPM, " << c.bars << " bars, off-beat at " << c.offBeat;
        ASSERT_EQ (result.error, drv::GrooveError::none) << where;
        EXPECT_NEAR (result.bpm, c.bpm, 0.001) << where;
        EXPECT_EQ (result.bars, c.bars) << where;
        const double late = 4.0 * c.offBeat;
        const auto offStep = static_cast<int> (std::lround (late));
        for (int s = 0; s < 16; ++s)
        {
            const bool played = s % 4 == 0 || s % 4 == offStep;
            EXPECT_EQ (result.hits[s], played ? c.bars : 0) << where << " step " << s;
            // Off-beats counted on the last sixteenth also set the middle one's target.
            const bool offBeat = s % 4 == offStep || (s % 4 == 2 && offStep == 3);
            EXPECT_NEAR (result.pattern.offset[s], offBeat ? late - s % 4 : 0.0, 0.01) << where << " step " << s;
        }
    }

    // Cut short, the loop's length says nothing; its beats still do.
    for (const int bars : { 2, 4 })
        for (const double cut : { 0.9, 0.75, 0.6 })
        {
            auto audio = swungRide (100.0, bars, 2.0 / 3.0);
            audio.resize (static_cast<size_t> (audio.size() * cut));
            const auto result = extract (audio);
            ASSERT_EQ (result.error, drv::GrooveError::none) << bars << " bars cut to " << cut;
            EXPECT_NEAR (result.bpm, 100.0, 0.05) << bars << " bars cut to " << cut;
        }
}

TEST (GrooveExtractor, RefusesWhatHoldsNoUsableGroove)
{
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bars = 1;
    auto bar = renderLoop (recipe, rate);
    bar.resize (static_cast<size_t> (0.9 * rate));

    std::vector<float> scattered (static_cast<size_t> (4 * rate), 0.0f);
    Noise noise { 4242u };
    for (int k = 0; k < 40; ++k)
        addHit (scattered, rate, { 3.8 * (noise.next() + 1.0) / 2.0, 0.7f, Voice::hat }, noise);

    std::vector<float> hiss (static_cast<size_t> (4 * rate));
    for (auto& x : hiss)
        x = 0.3f * noise.next();

    struct Case
    {
        const char* name;
        std::vector<float> audio;
        drv::GrooveError error;
    };
    const Case cases[] {
        { "silence", std::vector<float> (static_cast<size_t> (4 * rate), 0.0f), drv::GrooveError::noRhythm },
        { "hiss", hiss, drv::GrooveError::noRhythm },
        { "scattered hits", scattered, drv::GrooveError::noRhythm },
        { "under a second", bar, drv::GrooveError::tooShort },
        { "over a minute", std::vector<float> (static_cast<size_t> (61 * rate), 0.0f), drv::GrooveError::tooLong },
    };
    for (const auto& c : cases)
    {
        const auto result = extract (c.audio);
        EXPECT_EQ (result.error, c.error) << c.name;
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ (result.pattern.velocity[s], 0.0f) << c.name;
    }
    EXPECT_EQ (drv::extractGroove (nullptr, 0, rate).error, drv::GrooveError::noRhythm);
}
