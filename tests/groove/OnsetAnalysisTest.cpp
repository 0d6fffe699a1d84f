#include "groove/OnsetAnalysis.h"
#include "groove/DrumLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace groovetest;

namespace
{
constexpr double rate = 48000.0;

std::vector<drv::Onset> onsetsOf (const std::vector<float>& audio, double sampleRate = rate)
{
    return drv::detectOnsets (audio.data(), static_cast<int> (audio.size()), sampleRate);
}
} // namespace

TEST (OnsetAnalysis, FindsEveryHitOfEachVoiceWithinAQuarterMillisecond)
{
    for (const auto voice : { Voice::hat, Voice::snare, Voice::kick })
    {
        for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            // Irregular gaps, fractional start times, some hits on the tail of the last.
            const std::vector<double> times { 0.0, 0.1234567, 0.31, 0.4003, 0.58, 0.7129, 0.9 };
            std::vector<Hit> hits;
            for (const double t : times)
                hits.push_back ({ t, 0.8f, voice });
            const auto onsets = onsetsOf (render (hits, sampleRate, 1.2), sampleRate);

            ASSERT_EQ (onsets.size(), times.size()) << static_cast<int> (voice) << " at " << sampleRate;
            for (size_t i = 0; i < times.size(); ++i)
                EXPECT_NEAR (onsets[i].seconds, times[i], 0.00025) << "hit " << i;
        }
    }
}

TEST (OnsetAnalysis, StrengthFollowsTheHitsLevelOnTopOfATail)
{
    const std::vector<Hit> hits { { 0.05, 0.2f, Voice::hat }, { 0.15, 1.0f, Voice::hat },
                                  { 0.21, 0.5f, Voice::hat }, { 0.30, 0.1f, Voice::hat } };
    const auto onsets = onsetsOf (render (hits, rate, 0.6));
    ASSERT_EQ (onsets.size(), 4u);
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR (onsets[i].strength / onsets[1].strength, hits[i].level, 0.15 * hits[i].level) << i;
}

TEST (OnsetAnalysis, SilenceRumbleAndBadInputGiveNoHits)
{
    EXPECT_TRUE (onsetsOf (std::vector<float> (48000, 0.0f)).empty());
    EXPECT_TRUE (drv::detectOnsets (nullptr, 100, rate).empty());

    // A 40 Hz tone faded in over 50 ms, then steady for most of a second: its
    // start may count as a hit, its ripple never does.
    std::vector<float> rumble (48000);
    for (size_t i = 0; i < rumble.size(); ++i)
        rumble[i] = static_cast<float> (0.8 * std::min (1.0, i / (0.05 * rate))
                                        * std::sin (2.0 * 3.14159265358979 * 40.0 * i / rate));
    const auto rumbleHits = onsetsOf (rumble);
    EXPECT_LE (rumbleHits.size(), 1u);
    for (const auto& o : rumbleHits)
        EXPECT_LT (o.seconds, 0.05);

    auto audio = render ({ { 0.1, 0.8f, Voice::hat }, { 0.4, 0.8f, Voice::hat } }, rate, 0.6);
    audio[200] = std::numeric_limits<float>::quiet_NaN();
    audio[300] = std::numeric_limits<float>::infinity();
    const auto onsets = onsetsOf (audio);
    ASSERT_EQ (onsets.size(), 2u);
    EXPECT_NEAR (onsets[0].seconds, 0.1, 0.0001);
}

// Hits crowding the very end of a file, a rise coming while the sound before
// it still counts as one: the attack search must stay inside the signal
// however close to its end it starts. (A fuzzed WAV read past the end here.)
TEST (OnsetAnalysis, HitsAtTheVeryEndOfTheFileAreSearchedInsideIt)
{
    const double length = 0.3;
    for (const double sampleRate : { 8000.0, 48000.0 })
        for (const double first : { 0.006, 0.010, 0.014, 0.020, 0.030 })
            for (const double last : { 0.001, 0.003, 0.005 })
            {
                const std::vector<Hit> hits { { 0.05, 0.8f, Voice::hat },
                                              { length - first, 0.25f, Voice::hat },
                                              { length - last, 0.95f, Voice::hat } };
                const auto onsets = onsetsOf (render (hits, sampleRate, length), sampleRate);
                ASSERT_FALSE (onsets.empty());
                for (const auto& o : onsets)
                    EXPECT_TRUE (o.seconds >= 0.0 && o.seconds < length) << o.seconds << " at " << sampleRate;
            }
}

TEST (OnsetAnalysis, GridFitIsHighOnTheGridAndLowOffIt)
{
    std::vector<drv::Onset> onGrid, random;
    Noise noise { 99u };
    for (int k = 0; k < 32; ++k)
    {
        onGrid.push_back ({ 0.003 + k * 0.125, 1.0f });
        random.push_back ({ 4.0 * (noise.next() + 1.0) / 2.0, 1.0f });
    }
    const auto fit = drv::fitSixteenthGrid (onGrid, 120.0);
    EXPECT_NEAR (fit.fit, 1.0, 1.0e-9);
    EXPECT_NEAR (fit.phaseSeconds, 0.003, 1.0e-9);
    EXPECT_LT (drv::fitSixteenthGrid (onGrid, 123.0).fit, 0.3);
    EXPECT_LT (drv::fitSixteenthGrid (random, 120.0).fit, 0.4);

    // Every odd sixteenth a third of a sixteenth late: a straight grid fits
    // poorly, the swung one exactly, and knows how late.
    std::vector<drv::Onset> swung;
    for (int k = 0; k < 32; ++k)
        swung.push_back ({ 0.003 + (k + (k % 2 == 1 ? 0.34 : 0.0)) * 0.125, 1.0f });
    EXPECT_LT (drv::fitSixteenthGrid (swung, 120.0).fit, 0.8);
    const auto swungFit = drv::fitSwungGrid (swung, 120.0);
    EXPECT_NEAR (swungFit.fit, 1.0, 1.0e-6);
    EXPECT_NEAR (swungFit.swing, 0.34, 1.0e-6);
    EXPECT_NEAR (swungFit.phaseSeconds, 0.003, 1.0e-6);
    EXPECT_NEAR (swungFit.evenShare, 0.5, 1.0e-9);
    EXPECT_LT (drv::fitSwungGrid (random, 120.0).fit, 0.5);
}

TEST (OnsetAnalysis, APitchedNoteCountsOnceAndAHatOnItStillCounts)
{
    // A plucked 82 Hz bass note, harmonics falling as 1/n² up to 3.3 kHz, held
    // for half a second; a hat lands on it 0.2 s in. Its pulses must not count.
    std::vector<float> audio (static_cast<size_t> (0.8 * rate));
    for (size_t i = 0; i < static_cast<size_t> (0.5 * rate); ++i)
    {
        const double t = i / rate;
        double note = 0.0;
        for (int n = 1; n <= 40; ++n)
            note += std::sin (2.0 * 3.14159265358979 * 82.0 * n * t) / (n * n);
        audio[i] = static_cast<float> (0.3 * note * std::exp (-t / 0.4));
    }
    Noise noise { 7u };
    addHit (audio, rate, { 0.2, 0.5f, Voice::hat }, noise);
    const auto onsets = onsetsOf (audio);
    ASSERT_EQ (onsets.size(), 2u);
    EXPECT_NEAR (onsets[0].seconds, 0.0, 0.001);
    EXPECT_NEAR (onsets[1].seconds, 0.2, 0.00025);
}

TEST (OnsetAnalysis, LoopTempoFromWholeBarsAndFromHitsAlone)
{
    struct Case
    {
        double bpm;
        int bars;
        double cut; // fraction of the loop kept: below 1 the length says nothing
        bool kick;
    };
    for (const auto& c : { Case { 90.0, 4, 1.0, false }, Case { 120.0, 2, 1.0, true }, Case { 160.0, 4, 1.0, false },
                           Case { 174.0, 8, 1.0, true }, Case { 87.0, 1, 1.0, false }, Case { 97.3, 4, 0.83, true },
                           Case { 128.0, 4, 0.71, false } })
    {
        LoopRecipe recipe;
        recipe.groove = shuffleGroove();
        recipe.bpm = c.bpm;
        recipe.bars = c.bars;
        recipe.kickOnBeats = c.kick;
        auto audio = renderLoop (recipe, rate);
        audio.resize (static_cast<size_t> (audio.size() * c.cut));
        const auto tempo = drv::estimateLoopTempo (onsetsOf (audio), audio.size() / rate);

        if (c.cut == 1.0)
        {
            EXPECT_TRUE (tempo.wholeBars) << c.bpm;
            EXPECT_EQ (tempo.bars, c.bars) << c.bpm;
            EXPECT_NEAR (tempo.bpm, c.bpm, 0.001) << c.bpm; // the length is whole samples
        }
        else
        {
            EXPECT_FALSE (tempo.wholeBars) << c.bpm;
            EXPECT_NEAR (tempo.bpm, c.bpm, 0.05) << c.bpm;
        }
        EXPECT_GT (tempo.fit, 0.5) << c.bpm;
    }
}

TEST (OnsetAnalysis, ATripletSwingIsNotReadAsStraightEighthsAtOneAndAHalfTimesTheTempo)
{
    // Two bars at 100 BPM, every odd sixteenth two thirds of the way to the
    // next eighth: at 150 BPM the same hits are straight, and three bars long.
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    for (int s = 1; s < 16; s += 2)
        recipe.groove.offset[s] = 0.34f;
    recipe.bpm = 100.0;
    recipe.bars = 2;
    recipe.kickOnBeats = true;
    const auto audio = renderLoop (recipe, rate);
    const auto tempo = drv::estimateLoopTempo (onsetsOf (audio), audio.size() / rate);
    EXPECT_NEAR (tempo.bpm, 100.0, 0.001);
    EXPECT_EQ (tempo.bars, 2);
}

TEST (OnsetAnalysis, EighthsTellNoTempoOctaveSoTheRangeDecides)
{
    // Straight eighths at 100 BPM are sixteenths at 50: the range brings it back to 100.
    std::vector<Hit> hits;
    for (int k = 0; k < 32; ++k)
        hits.push_back ({ k * 0.3, 0.8f, Voice::hat });
    const auto tempo = drv::estimateLoopTempo (onsetsOf (render (hits, rate, 9.6)), 9.6);
    EXPECT_NEAR (tempo.bpm, 100.0, 1.0e-6);
    EXPECT_EQ (tempo.bars, 4);
    EXPECT_EQ (drv::estimateLoopTempo ({ { 0.5, 1.0f } }, 9.6).bpm, 0.0);
}
