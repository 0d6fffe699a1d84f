// Grooves as MIDI notes: every groove survives the trip out and back, and a
// clip is read as the audio loop of the same pattern is.

#include "dsp/DnaTable.h"
#include "groove/DrumLoop.h"
#include "groove/GrooveMidi.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace groovetest;

namespace
{
constexpr double oneTick = 1.0 / drv::grooveTicksPerStep; // in sixteenths
constexpr double oneVelocityStep = 1.0 / 127.0;

// An EGEN as the extractor leaves one: a downbeat played early (it sounds at
// the bar's end), a silent step, offsets up to the size the rules allow.
trb::DnaPattern customGroove()
{
    trb::DnaPattern p = shuffleGroove();
    p.offset[0] = -0.12f;
    p.offset[3] = 0.41f;
    p.offset[6] = -0.33f;
    p.velocity[5] = 0.0f;
    p.offset[5] = 0.0f;
    p.velocity[9] = 0.18f;
    return p;
}

// The clip's notes of a loop's hits, at the loop's tempo.
std::vector<drv::GrooveNote> notesOf (const std::vector<Hit>& hits, double bpm)
{
    std::vector<drv::GrooveNote> notes;
    for (const auto& h : hits)
        notes.push_back ({ h.seconds * bpm / 60.0 * drv::grooveTicksPerQuarter,
                           static_cast<int> (std::lround (h.level * 127.0f)) });
    return notes;
}
} // namespace

TEST (GrooveMidi, EveryGrooveComesBackWithinATickAndAVelocityStep)
{
    std::vector<std::pair<std::string, trb::DnaPattern>> grooves;
    for (int d = 0; d < trb::numBuiltInDna; ++d)
        grooves.emplace_back (trb::dnaTable[d].name, drv::blockPattern (d, {}));
    grooves.emplace_back ("EGEN", customGroove());

    for (const auto& [name, groove] : grooves)
    {
        const auto notes = drv::grooveToNotes (groove);
        for (const auto& n : notes)
        {
            EXPECT_GE (n.tick, 0.0) << name;
            EXPECT_LT (n.tick, drv::grooveTicksPerBar) << name;
            EXPECT_EQ (n.tick, std::round (n.tick)) << name;
        }
        const auto back = drv::grooveFromNotes (notes, drv::grooveTicksPerQuarter, 124.0);
        ASSERT_EQ (back.error, drv::GrooveError::none) << name;
        EXPECT_EQ (back.bars, 1) << name;
        EXPECT_NEAR (back.bpm, 124.0, 1e-9) << name;
        for (int s = 0; s < 16; ++s)
        {
            const bool plays = groove.velocity[s] > 0.0f;
            EXPECT_EQ (back.hits[s], plays ? 1 : 0) << name << " step " << s;
            EXPECT_NEAR (back.pattern.offset[s], groove.offset[s], oneTick) << name << " step " << s;
            EXPECT_NEAR (back.pattern.velocity[s], groove.velocity[s], oneVelocityStep) << name << " step " << s;
        }
    }
}

TEST (GrooveMidi, AClipOfASwungPatternGivesTheGrooveOfItsAudioLoop)
{
    // Swung sixteenths, and a ride's swung eighths whose off-beat lies past
    // the middle sixteenth (read on the swung-eighths grid).
    LoopRecipe shuffle;
    shuffle.groove = shuffleGroove();
    shuffle.bpm = 118.0;
    LoopRecipe ride;
    ride.bpm = 96.0;
    for (int s = 0; s < 16; s += 2)
    {
        ride.groove.velocity[s] = s % 4 == 0 ? 0.9f : 0.5f;
        ride.groove.offset[s] = s % 4 == 0 ? 0.0f : 0.7f;
    }

    for (const auto* recipe : { &shuffle, &ride })
    {
        const auto where = ::testing::Message() << recipe->bpm << " BPM";
        const auto audio = renderLoop (*recipe, 48000.0);
        const auto fromAudio = drv::extractGroove (audio.data(), static_cast<int> (audio.size()), 48000.0, recipe->bpm);
        const auto fromClip = drv::grooveFromNotes (notesOf (hitsOf (*recipe), recipe->bpm), drv::grooveTicksPerQuarter,
                                                    recipe->bpm);
        ASSERT_EQ (fromAudio.error, drv::GrooveError::none) << where;
        ASSERT_EQ (fromClip.error, drv::GrooveError::none) << where;
        EXPECT_EQ (fromClip.bars, recipe->bars) << where;
        for (int s = 0; s < 16; ++s)
        {
            EXPECT_NEAR (fromClip.pattern.offset[s], fromAudio.pattern.offset[s], 0.01) << where << " step " << s;
            EXPECT_EQ (fromClip.hits[s], fromAudio.hits[s]) << where << " step " << s;
            // An audio hit's level is measured on its sound, so accents agree only roughly.
            EXPECT_NEAR (fromClip.pattern.velocity[s], fromAudio.pattern.velocity[s], 0.2) << where << " step " << s;
        }
    }
}

TEST (GrooveMidi, ClipsAreReadAsLoopsAre)
{
    const auto clip = [] (std::initializer_list<drv::GrooveNote> notes) { return std::vector<drv::GrooveNote> (notes); };
    // Kick, hat and snare struck together are one hit, its loudest: the
    // quiet hat does not pull the step's level down.
    const auto stacked = drv::grooveFromNotes (clip ({ { 0, 100 }, { 0, 30 }, { 480, 50 }, { 960, 100 }, { 960, 20 },
                                                       { 1440, 50 }, { 1920, 100 }, { 2880, 100 } }),
                                               480, 120.0);
    ASSERT_EQ (stacked.error, drv::GrooveError::none);
    EXPECT_EQ (stacked.bars, 2); // notes reach into the second bar at 480 ticks per quarter
    EXPECT_EQ (stacked.hits[0], 2);
    EXPECT_FLOAT_EQ (stacked.pattern.velocity[0], 1.0f);
    EXPECT_NEAR (stacked.pattern.velocity[4], 0.5f, 1e-6);

    // A note in the next bar's first moments still belongs to its bar.
    const auto early = drv::grooveFromNotes (clip ({ { 0, 90 }, { 960, 90 }, { 1920, 90 }, { 2880, 90 }, { 3830, 60 } }),
                                             960, 124.0);
    ASSERT_EQ (early.error, drv::GrooveError::none);
    EXPECT_EQ (early.bars, 1);
    EXPECT_NEAR (early.pattern.offset[0], -10.0 / 240.0 / 2.0, oneTick); // the median of on time and 10 ticks early

    // What holds no groove is refused, as an audio loop would be.
    struct Case
    {
        const char* name;
        std::vector<drv::GrooveNote> notes;
        double bpm;
        drv::GrooveError error;
    };
    std::vector<drv::GrooveNote> scattered, song;
    for (int i = 0; i < 24; ++i)
        scattered.push_back ({ 3840.0 * i * 0.618034 - 3840.0 * std::floor (i * 0.618034), 100 });
    for (int bar = 0; bar < 40; ++bar)
        for (int beat = 0; beat < 4; ++beat)
            song.push_back ({ 960.0 * (4 * bar + beat), 100 });
    const Case cases[] {
        { "nothing", {}, 120.0, drv::GrooveError::noRhythm },
        { "three notes", clip ({ { 0, 100 }, { 960, 100 }, { 1920, 100 } }), 120.0, drv::GrooveError::noRhythm },
        { "only note-offs", clip ({ { 0, 0 }, { 960, 0 }, { 1920, 0 }, { 2880, 0 } }), 120.0, drv::GrooveError::noRhythm },
        { "off every grid", scattered, 120.0, drv::GrooveError::noRhythm },
        { "forty bars at 60 BPM", song, 60.0, drv::GrooveError::tooLong },
    };
    for (const auto& c : cases)
        EXPECT_EQ (drv::grooveFromNotes (c.notes, 960, c.bpm).error, c.error) << c.name;
}
