// dravel-render's groove options, run as the separate program a user runs.

#include "groove/DrumLoop.h"
#include "tools/RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace groovetest;
using rendertest::runRender;

namespace
{
struct RenderGroove : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File dir = folder.getFile();
    juce::File loop = dir.getChildFile ("loop.wav");

    void SetUp() override
    {
        dir.createDirectory();
        LoopRecipe recipe;
        recipe.groove = shuffleGroove();
        recipe.bpm = 131.0;
        recipe.kickOnBeats = true;
        const auto audio = renderLoop (recipe, 48000.0);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (loop), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        const float* data[] { audio.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (data, 1, static_cast<int> (audio.size())));
    }
    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace

TEST_F (RenderGroove, ExtractGroovePrintsTempoAndSixteenSteps)
{
    const auto run = runRender ({ "--extract-groove", loop.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The table may follow the framework's own start-up line.
    auto lines = juce::StringArray::fromLines (run.output.fromFirstOccurrenceOf ("tempo ", true, false).trim());
    ASSERT_EQ (lines.size(), 18) << run.output;
    EXPECT_EQ (lines[0], "tempo 131.00 BPM, 4 bars");
    for (int s = 0; s < 16; ++s)
    {
        const auto& line = lines[s + 2];
        auto cells = juce::StringArray::fromTokens (line, false);
        cells.removeEmptyStrings();
        ASSERT_EQ (cells.size(), 5) << line;
        EXPECT_EQ (cells[0].getIntValue(), s + 1);
        EXPECT_NEAR (cells[1].getDoubleValue(), s % 2 == 1 ? 0.16 : 0.0, 0.03) << line;
        EXPECT_EQ (cells[4].getIntValue(), 4) << line;
    }
}

TEST_F (RenderGroove, GrooveRendersWithTheLoopAndRefusesABadOne)
{
    const auto out = dir.getChildFile ("out.wav");
    const auto good = runRender ({ loop.getFullPathName(), out.getFullPathName(), "--groove", loop.getFullPathName() });
    EXPECT_EQ (good.exitCode, 0) << good.output;
    EXPECT_TRUE (out.existsAsFile());

    const auto text = dir.getChildFile ("notes.wav");
    text.replaceWithText ("not audio");
    const auto bad = runRender ({ loop.getFullPathName(), dir.getChildFile ("bad.wav").getFullPathName(), "--groove",
                               text.getFullPathName() });
    EXPECT_NE (bad.exitCode, 0);
    EXPECT_TRUE (bad.output.contains ("notes.wav")) << bad.output;
    EXPECT_FALSE (dir.getChildFile ("bad.wav").exists());

    EXPECT_NE (runRender ({ "--extract-groove" }).exitCode, 0);
}
