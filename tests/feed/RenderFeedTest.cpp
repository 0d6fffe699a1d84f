// dravel-render mixing a folder of loops with no input file.

#include "groove/DrumLoop.h"

#include "TempFolder.h"
#include "WavFiles.h"
#include "tools/RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Owns a temporary folder; dir refers to the folder held by scratch, so it is valid only while
// this Folder lives.
struct Folder
{
    testfiles::TempFolder scratch;
    const juce::File& dir = scratch.dir;

    // Writes a 4 s, 48 kHz, 16-bit loop of eight beats 0.5 s apart (120 BPM), each split into
    // hitsPerBeat hits: a kick on the beat and hats between, so hitsPerBeat 2 gives 16 hits 0.25 s
    // apart.
    void loop (const juce::String& name, int hitsPerBeat)
    {
        std::vector<groovetest::Hit> hits;
        for (int h = 0; h < 8 * hitsPerBeat; ++h)
            hits.push_back ({ h * 0.5 / hitsPerBeat, 0.7f, h % hitsPerBeat == 0 ? groovetest::Voice::kick : groovetest::Voice::hat });
        const auto samples = groovetest::render (hits, 48000.0, 4.0);
        EXPECT_TRUE (testfiles::writeWav (dir.getChildFile (name), samples, 48000.0, 16)) << name;
    }
};
} // namespace

TEST (RenderFeed, MixesAFolderOverSilenceAndReportsTheTransitions)
{
    Folder folder;
    folder.loop ("one.wav", 2);
    folder.loop ("two.wav", 4);
    const auto out = folder.dir.getChildFile ("mix.wav");

    // 40 s at 120 BPM are 20 bars: changes every 16 bars with 4-bar
    // transitions start the first one at bar 12.
    const auto run = rendertest::runRender ({ out.getFullPathName(), "--feed", folder.dir.getFullPathName(), "--silence",
                                              "40", "--bpm", "120", "--set", "matning=1", "--set", "byte=0", "--set",
                                              "overgang=0" });
    // The tool's printed report is attached to each failure so its reason shows.
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("feed: 2 loop(s), 0 file(s) skipped")) << run.output;
    EXPECT_TRUE (run.output.contains ("bar     12  0:24.00  transition to")) << run.output;
    EXPECT_TRUE (run.output.contains ("bar     16  0:32.00  playing")) << run.output;
    EXPECT_TRUE (run.output.contains ("loops played: 2")) << run.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
    ASSERT_NE (reader, nullptr);
    // The output must last exactly the 40 s of silence asked for: 40 * 48000 = 1,920,000 samples.
    EXPECT_EQ (reader->lengthInSamples, 40 * 48000);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.05f) << "the loops are heard";
}

TEST (RenderFeed, AFeedWithNothingUsableFails)
{
    Folder folder;
    folder.dir.getChildFile ("x.wav").replaceWithText ("not audio");
    const auto run = rendertest::runRender ({ folder.dir.getChildFile ("mix.wav").getFullPathName(), "--feed",
                                              folder.dir.getFullPathName() });
    // The only file is not audio, so the feed has no loop; the tool must exit with an error and
    // write no output file.
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("no usable loop")) << run.output;
    EXPECT_FALSE (folder.dir.getChildFile ("mix.wav").exists());
}
