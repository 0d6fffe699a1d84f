// dravel-render --guld-out: the recorder's content after a render of a drum
// loop, written by the GULD export writer and compared with the render itself.

#include "groove/DrumLoop.h"
#include "guld/GuldFiles.h"
#include "tools/RenderRun.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using rendertest::readWav;
using rendertest::runRender;

class RenderGuld : public ::testing::Test
{
protected:
    testfiles::TempFolder folder;
    const juce::File& dir = folder.dir;
    juce::File input = dir.getChildFile ("loop.wav");

    void SetUp() override
    {
        groovetest::LoopRecipe recipe;
        recipe.groove = groovetest::shuffleGroove();
        recipe.bpm = 124.0;
        recipe.bars = 2;
        recipe.kickOnBeats = true;
        const auto mono = groovetest::renderLoop (recipe, 48000.0);
        juce::AudioBuffer<float> stereo (2, (int) mono.size());
        for (int c = 0; c < 2; ++c)
            stereo.copyFrom (c, 0, mono.data(), (int) mono.size(), 0.5f);
        ASSERT_TRUE (testfiles::writeWav (input, stereo, 48000.0));
    }
};

// The recording begins before the latency is trimmed from the render, so the
// render's frame i is the recording's frame (length difference) + i, to 16 bits.
// Returns the largest sample compared.
float expectRecordingOf (const juce::AudioBuffer<float>& guld, const juce::AudioBuffer<float>& out, int guldFirst, int outFirst,
                         int frames)
{
    EXPECT_EQ (guld.getNumChannels(), 2);
    float largest = 0.0f;
    for (int c = 0; c < std::min (2, guld.getNumChannels()); ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float want = out.getSample (c, outFirst + i);
            if (std::abs (guld.getSample (c, guldFirst + i) - want) > 0.6f / 32767.0f)
            {
                ADD_FAILURE() << "channel " << c << " frame " << i << ": " << guld.getSample (c, guldFirst + i) << " for " << want;
                return largest;
            }
            largest = std::max (largest, std::abs (want));
        }
    return largest;
}

TEST_F (RenderGuld, WritesWhatTheRecorderHoldsAfterTheRender)
{
    const auto out = dir.getChildFile ("out.wav");
    const auto guld = dir.getChildFile ("guld.wav");
    const auto run = runRender ({ input.getFullPathName(), out.getFullPathName(), "--bpm", "124", "--set", "dravel=0.8",
                                  "--tail", "1", "--guld-out", guld.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("guld.wav")) << run.output;

    double outRate = 0.0, guldRate = 0.0;
    unsigned outBits = 0, guldBits = 0;
    const auto rendered = readWav (out, outRate, outBits);
    const auto recorded = readWav (guld, guldRate, guldBits);
    EXPECT_EQ (guldRate, 48000.0);
    EXPECT_EQ (guldBits, 24u);
    // The plug-in's latency at 48 kHz: the compensated render skips it, the recorder holds it.
    ASSERT_EQ (recorded.getNumSamples() - rendered.getNumSamples(), 2462);
    EXPECT_GT (expectRecordingOf (recorded, rendered, 2462, 0, rendered.getNumSamples()), 0.1f); // the loop is really there

    // Only the newest second: the end of the render.
    const auto last = dir.getChildFile ("last.wav");
    const auto second = runRender ({ input.getFullPathName(), out.getFullPathName(), "--bpm", "124", "--set", "dravel=0.8",
                                     "--tail", "1", "--guld-out", last.getFullPathName(), "--guld-last", "1" });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    const auto newest = readWav (last, guldRate, guldBits);
    ASSERT_EQ (newest.getNumSamples(), 48000);
    expectRecordingOf (newest, rendered, 0, rendered.getNumSamples() - 48000, 48000);
}

TEST_F (RenderGuld, AnUnwritablePlaceFailsAndLeavesNoFile)
{
    const auto out = dir.getChildFile ("out.wav");
    const auto guld = dir.getChildFile ("missing").getChildFile ("guld.wav");
    const auto run = runRender ({ input.getFullPathName(), out.getFullPathName(), "--guld-out", guld.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("guld.wav")) << run.output;
    EXPECT_FALSE (guld.getParentDirectory().exists());

    for (const juce::String bad : { "0", "x", "-2" })
        EXPECT_NE (runRender ({ input.getFullPathName(), out.getFullPathName(), "--guld-out", guld.getFullPathName(),
                                "--guld-last", bad })
                       .exitCode,
                   0)
            << bad;
}
} // namespace
