// dravel-render run as the separate program a user runs.

#include "util/CheckedAudioFile.h"
#include "TempFolder.h"
#include "WavFiles.h"
#include "tools/RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using rendertest::readWav;
using rendertest::runRender;

// Each test gets a fresh temporary folder, and writeWav puts its named input files there.
class RenderTool : public ::testing::Test
{
protected:
    testfiles::TempFolder folder;
    // Members are initialised in declaration order, so folder exists before dir refers into it.
    const juce::File& dir = folder.dir;

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        auto file = dir.getChildFile (name);
        // EXPECT rather than ASSERT because a gtest ASSERT cannot stand in a function that returns
        // a value; the file is returned either way.
        EXPECT_TRUE (testfiles::writeWav (file, audio, rate)) << name;
        return file;
    }
};
} // namespace

TEST_F (RenderTool, CompensatesLatencySoTheOutputLinesUpWithTheInput)
{
    // A 4 kHz tone burst: above the split, so with the dial closed it passes
    // through the high band and the limiter untouched.
    const double rate = 48000.0;
    // A burst of 480 samples, 10 ms at 48 kHz, starting at sample 9000 of 24000.
    const int frames = 24000, burstAt = 9000, burstLength = 480;
    juce::AudioBuffer<float> input (2, frames);
    input.clear();
    for (int i = 0; i < burstLength; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, burstAt + i, 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 4000.0f * i / 48000.0f));
    const auto in = writeWav ("burst.wav", input, rate);

    for (const bool compensate : { true, false })
    {
        const auto out = dir.getChildFile (compensate ? "aligned.wav" : "raw.wav");
        // 333 does not divide 24000, so the render ends on a partial block.
        juce::StringArray args { in.getFullPathName(), out.getFullPathName(), "--set", "dravel=0", "--block", "333" };
        if (! compensate)
            args.add ("--no-latency-compensation");
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        double outRate = 0.0;
        const auto audio = readWav (out, outRate);
        EXPECT_EQ (outRate, rate);
        // Both modes must keep the input's 24000 frames.
        EXPECT_EQ (audio.getNumSamples(), frames);
        ASSERT_EQ (audio.getNumChannels(), 2);

        // The centre of the burst's energy shows where it landed.
        double weighted = 0.0, total = 0.0;
        // The energy-weighted mean sample index locates the burst without depending on its exact
        // waveform.
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double e = (double) audio.getSample (0, i) * audio.getSample (0, i);
            weighted += e * i;
            total += e;
        }
        // The burst alone gives about 0.0625 × 240 = 15, so a total above 1.0 shows it came
        // through.
        ASSERT_GT (total, 1.0);
        // Subtracting the burst's own centre, 9000 + 240 = 9240, leaves its shift in samples.
        const double centre = weighted / total - (burstAt + burstLength / 2.0);
        // Aligned output must show no shift; raw output must land 2462 samples late, within 3
        // either way.
        const double expected = compensate ? 0.0 : 2462.0;
        EXPECT_NEAR (centre, expected, 3.0) << (compensate ? "compensated" : "raw");
    }
}

// One row per way a user's command can be wrong: one line naming the file or
// option and the reason, a failing exit, and no file written or changed.
TEST_F (RenderTool, BadInputFailsWithOneLineAndWritesNothing)
{
    juce::AudioBuffer<float> tone (1, 4800);
    tone.clear();
    const auto good = writeWav ("good.wav", tone, 44100.0);
    // The good file's bytes are kept so each case can prove the tool left it unchanged.
    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);
    const auto junk = dir.getChildFile ("junk.wav");
    junk.replaceWithText ("not audio at all");
    const auto headerOnly = dir.getChildFile ("header.wav");
    juce::MemoryInputStream goodStream (goodBytes, false);
    // Only the bytes before the offset drv::pcmDataOffset returns are kept, leaving a header with
    // no samples.
    headerOnly.replaceWithData (goodBytes.getData(), (size_t) drv::pcmDataOffset (goodStream));
    const auto folderIn = dir.getChildFile ("folder.wav");
    // A directory named like a WAV file.
    folderIn.createDirectory();
    const auto fifo = dir.getChildFile ("fifo.wav");
    // Opening a FIFO for reading blocks until something writes to it, so the tool must refuse it
    // before opening.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto out = dir.getChildFile ("out.wav");
    const auto g = good.getFullPathName(), o = out.getFullPathName();

    const struct
    {
        juce::StringArray args;
        const char* says;
    } cases[] {
        { { dir.getChildFile ("missing.wav").getFullPathName(), o }, "missing.wav: not found" },
        { { junk.getFullPathName(), o }, "junk.wav: unsupported format" },
        { { folderIn.getFullPathName(), o }, "folder.wav: is a directory" },
        { { fifo.getFullPathName(), o }, "fifo.wav: not a regular file" }, // must not wait for a writer
        { { headerOnly.getFullPathName(), o }, "header.wav: holds no audio" },
        { { g, o, "--set", "nonsense=1" }, "unknown parameter nonsense" },
        { { g, o, "--set", "mix=2" }, "mix must lie in" },
        { { g, o, "--set", "mix=loud" }, "not a number for mix" },
        { { g, o, "--set", "dna=1.5" }, "dna takes a whole number" },
        { { g, o, "--set", "kast_ton=0.5" }, "kast_ton takes a whole number" },
        { { g, o, "--block", "0" }, "--block needs a whole number" },
        { { g, o, "--tail", "forever" }, "--tail needs auto or a number" },
        { { g, o, "--frobnicate" }, "unknown option --frobnicate" },
        { { g }, "needs an input and an output file" },
        { { g, dir.getChildFile ("no/such/folder/out.wav").getFullPathName() }, "its folder does not exist" },
        { { g, dir.getChildFile ("out.mp3").getFullPathName() }, "out.mp3: unsupported output format" },
        { { g, dir.getFullPathName() }, "is a directory" },
        { { o, "--feed", dir.getChildFile ("no-loops").getFullPathName() }, "no-loops: not found" },
        { { g, g }, "good.wav: is also an input" },
        { { g, dir.getChildFile (".").getChildFile ("good.wav").getFullPathName() }, "is also an input" },
        { { g, o, "--state-out", g }, "good.wav: is also an input" },
        // Side outputs are checked before the main one is rendered.
        { { g, o, "--state-out", dir.getChildFile ("no/such/x.state").getFullPathName() }, "its folder does not exist" },
        { { g, o, "--guld-out", dir.getChildFile ("no/such/g.wav").getFullPathName() }, "its folder does not exist" },
        { { g, o, "--guld-out", dir.getFullPathName() }, "is a directory" },
    };
    for (const auto& c : cases)
    {
        const auto run = runRender (c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        // trim then fromLines must give exactly one line, whatever the case.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("dravel-render: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << c.says << " / " << run.output;
        // No case may create the output file.
        EXPECT_FALSE (out.exists()) << c.args.joinIntoString (" ");
        juce::MemoryBlock now;
        good.loadFileAsData (now);
        // The input must stay byte for byte the same, also where it is named as an output or state
        // file.
        EXPECT_EQ (now, goodBytes) << c.args.joinIntoString (" ");
    }
    // After all cases no file ending in .part may remain in the folder.
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
}

TEST_F (RenderTool, HelpListsEveryOption)
{
    // Both spellings of help are checked against the same option list.
    for (const auto* flag : { "--help", "-h" })
    {
        const auto run = runRender ({ flag });
        EXPECT_EQ (run.exitCode, 0);
        for (const auto* option : { "--block", "--bpm", "--start-beat", "--stopped", "--no-playhead", "--set", "--tail",
                                    "--no-latency-compensation", "--groove", "--extract-groove", "--list-presets",
                                    "--preset", "--state-in", "--state-out", "--print-params", "--feed", "--silence",
                                    "--guld-out", "--guld-last" })
            EXPECT_TRUE (run.output.contains (option)) << flag << " lacks " << option;
    }
}

// The output's extension picks its format, and a render replaces an existing
// output whole.
TEST_F (RenderTool, OutputFormatFollowsTheExtension)
{
    juce::AudioBuffer<float> tone (2, 4800);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, 0.3f * std::sin (0.05f * i));
    const auto in = writeWav ("in.wav", tone, 48000.0);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto* name : { "out.wav", "out.aiff", "out.aif", "out.flac" })
    {
        const auto out = dir.getChildFile (name);
        // An older text file already sits at the output path; the reader below must find real
        // audio there, so the render replaced it whole.
        out.replaceWithText ("an older file");
        const auto run = runRender ({ in.getFullPathName(), out.getFullPathName(), "--no-playhead" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr) << name;
        // The format read back must be the one the extension maps to, with ".aif" and ".aiff" both
        // giving AIFF.
        EXPECT_TRUE (formats.findFormatForFileExtension (out.getFileExtension())->getFormatName()
                     == reader->getFormatName()) << name;
        EXPECT_EQ (reader->lengthInSamples, 4800) << name;
        // Every format must keep the input's 4800 frames and hold 24-bit samples.
        EXPECT_EQ (reader->bitsPerSample, 24u) << name;
    }
}

// --tail auto stops when the output has died away: at once with the dial
// closed, later when throws ring, and never past 30 s.
TEST_F (RenderTool, AutoTailEndsWhereTheOutputDiesAway)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> hits (2, 96000);
    hits.clear();
    // A 200-sample decaying hit every 6000 samples, sixteen across the 96000 frames, eight a
    // second at 48 kHz.
    for (int at = 0; at < hits.getNumSamples(); at += 6000)
        for (int i = 0; i < 200; ++i)
            for (int c = 0; c < 2; ++c)
                hits.setSample (c, at + i, 0.6f * std::sin (0.7f * i) * std::exp (-0.02f * i));
    const auto in = writeWav ("hits.wav", hits, rate);

    const auto closed = dir.getChildFile ("closed.wav");
    auto run = runRender ({ in.getFullPathName(), closed.getFullPathName(), "--set", "dravel=0", "--tail", "auto" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    double outRate = 0.0;
    // With the dial closed the tail must add under 4800 samples, a tenth of a second.
    EXPECT_LT (readWav (closed, outRate).getNumSamples(), hits.getNumSamples() + 4800);

    // Echoes and the room die away within seconds.
    const auto ringing = dir.getChildFile ("ringing.wav");
    // Echo, feedback and room are turned up while stoka and isbildning are off, so only ringing
    // effects decide the tail.
    run = runRender ({ in.getFullPathName(), ringing.getFullPathName(), "--set", "dravel=1", "--set", "kast=1",
                       "--set", "aterkoppling=0.6", "--set", "rum=1", "--set", "stoka=0", "--set", "isbildning=0",
                       "--tail", "auto" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    auto tail = readWav (ringing, outRate);
    EXPECT_GT (tail.getNumSamples(), hits.getNumSamples() + 4800);
    EXPECT_LT (tail.getNumSamples(), hits.getNumSamples() + (int) (30 * rate));
    // The last sample must be no quieter than 3.16e-5 less one percent, so the render ends while
    // the output is still at that level.
    EXPECT_GE (tail.getMagnitude (tail.getNumSamples() - 1, 1), 3.16e-5f * 0.99f);

    // Ghost notes belong to a playing pattern: a bar after the last hit they
    // stop, though the transport runs on.
    run = runRender ({ in.getFullPathName(), ringing.getFullPathName(), "--set", "dravel=1", "--set", "stoka=1",
                       "--set", "kast=0", "--set", "rum=0", "--set", "isbildning=0", "--tail", "auto" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    tail = readWav (ringing, outRate);
    // The tail must stop within 6 s of the input's end.
    EXPECT_LT (tail.getNumSamples(), hits.getNumSamples() + (int) (6 * rate));

    // A held freeze never falls quiet: the cap ends it.
    run = runRender ({ in.getFullPathName(), ringing.getFullPathName(), "--set", "avfrost=1", "--tail", "auto" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The output must be exactly the input plus 30 s, the cap.
    EXPECT_EQ (readWav (ringing, outRate).getNumSamples(), hits.getNumSamples() + (int) (30 * rate));
}

TEST_F (RenderTool, MonoFilesRenderAsMono)
{
    juce::AudioBuffer<float> tone (1, 9600);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.3f * std::sin (0.05f * i));
    const auto in = writeWav ("mono.wav", tone, 44100.0);
    const auto out = dir.getChildFile ("mono-out.wav");
    // A mono input must come out mono at its own rate and length.
    const auto run = runRender ({ in.getFullPathName(), out.getFullPathName(), "--no-playhead" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    double rate = 0.0;
    const auto audio = readWav (out, rate);
    EXPECT_EQ (audio.getNumChannels(), 1);
    EXPECT_EQ (audio.getNumSamples(), 9600);
    // 44100 Hz must be kept, not converted.
    EXPECT_EQ (rate, 44100.0);
}
