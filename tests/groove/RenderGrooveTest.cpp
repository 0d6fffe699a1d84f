// dravel-render's groove options, run as the separate program a user runs.

#include "groove/DrumLoop.h"
#include "TempFolder.h"
#include "WavFiles.h"
#include "tools/RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace groovetest;
using rendertest::runRender;

namespace
{
// Each test gets a fresh temp folder holding loop.wav, rendered at 48 kHz from the shuffle groove
// at 131 BPM with kicks on the beats. SetUp asserts the write, so a failed write stops the test
// before the program ever runs.
struct RenderGroove : ::testing::Test
{
    testfiles::TempFolder folder;
    // A reference into folder, so folder must be declared above it: members are initialised in
    // declaration order.
    const juce::File& dir = folder.dir;
    // Built from dir, so it has to come after dir.
    juce::File loop = dir.getChildFile ("loop.wav");

    void SetUp() override
    {
        LoopRecipe recipe;
        recipe.groove = shuffleGroove();
        recipe.bpm = 131.0;
        recipe.kickOnBeats = true;
        ASSERT_TRUE (testfiles::writeWav (loop, renderLoop (recipe, 48000.0), 48000.0));
    }
};
} // namespace

TEST_F (RenderGroove, ExtractGroovePrintsTempoAndSixteenSteps)
{
    // runRender starts the program as its own process and hands back its exit code and output; the
    // output is streamed into each failure message.
    const auto run = runRender ({ "--extract-groove", loop.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The table may follow the framework's own start-up line.
    auto lines = juce::StringArray::fromLines (run.output.fromFirstOccurrenceOf ("tempo ", true, false).trim());
    // Eighteen lines: the tempo line, one line the loop skips, then one row per sixteenth step.
    ASSERT_EQ (lines.size(), 18) << run.output;
    EXPECT_EQ (lines[0], "tempo 131.00 BPM, 4 bars");
    for (int s = 0; s < 16; ++s)
    {
        const auto& line = lines[s + 2];
        auto cells = juce::StringArray::fromTokens (line, false);
        cells.removeEmptyStrings();
        // Five cells per row, split on whitespace with empty tokens dropped; only the first,
        // second and fifth are checked.
        ASSERT_EQ (cells.size(), 5) << line;
        EXPECT_EQ (cells[0].getIntValue(), s + 1);
        // The shuffle shows on every second step: for s odd (rows 2, 4, …, 16) the second cell is
        // near 0.16, and on the others near 0, within 0.03 either way.
        EXPECT_NEAR (cells[1].getDoubleValue(), s % 2 == 1 ? 0.16 : 0.0, 0.03) << line;
        // The fifth cell is 4 on every row.
        EXPECT_EQ (cells[4].getIntValue(), 4) << line;
    }
}

TEST_F (RenderGroove, ExtractGrooveReadsTheLoopAtTheTempoGiven)
{
    // Kicks on the beats of four bars at 131 BPM are eighths of two bars at 65.5.
    std::vector<Hit> kicks;
    // Kick k falls at k·60/131 s, so about 0.458 s apart; the render lasts 16·60/131 ≈ 7.33 s,
    // exactly sixteen beats.
    for (int beat = 0; beat < 16; ++beat)
        kicks.push_back ({ beat * 60.0 / 131.0, 0.8f, Voice::kick });
    const auto beats = dir.getChildFile ("beats.wav");
    ASSERT_TRUE (testfiles::writeWav (beats, render (kicks, 48000.0, 16 * 60.0 / 131.0), 48000.0));

    // With no tempo given, the program finds 131 BPM and counts four bars.
    const auto found = runRender ({ "--extract-groove", beats.getFullPathName() });
    EXPECT_TRUE (found.output.contains ("tempo 131.00 BPM, 4 bars")) << found.output;
    // The same file with --bpm 65.5 must be read as two bars, because each beat at 131 BPM is an
    // eighth at 65.5.
    const auto given = runRender ({ "--extract-groove", beats.getFullPathName(), "--bpm", "65.5" });
    ASSERT_EQ (given.exitCode, 0) << given.output;
    EXPECT_TRUE (given.output.contains ("tempo 65.50 BPM, 2 bars")) << given.output;
}

TEST_F (RenderGroove, GrooveRendersWithTheLoopAndRefusesABadOne)
{
    const auto out = dir.getChildFile ("out.wav");
    // The positional arguments are input and output; the loop itself serves as the --groove
    // source.
    const auto good = runRender ({ loop.getFullPathName(), out.getFullPathName(), "--groove", loop.getFullPathName() });
    EXPECT_EQ (good.exitCode, 0) << good.output;
    EXPECT_TRUE (out.existsAsFile());

    const auto text = dir.getChildFile ("notes.wav");
    // The name ends in .wav but the contents are text, so it cannot be read as audio.
    text.replaceWithText ("not audio");
    const auto bad = runRender ({ loop.getFullPathName(), dir.getChildFile ("bad.wav").getFullPathName(), "--groove",
                               text.getFullPathName() });
    EXPECT_NE (bad.exitCode, 0);
    EXPECT_TRUE (bad.output.contains ("notes.wav")) << bad.output;
    // A refused groove must leave no output file behind, not even an empty one.
    EXPECT_FALSE (dir.getChildFile ("bad.wav").exists());

    // --extract-groove with no path after it must fail.
    EXPECT_NE (runRender ({ "--extract-groove" }).exitCode, 0);
}
