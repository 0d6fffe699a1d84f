// dravel-render run as the separate program a user runs.

#include "tools/RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using rendertest::runRender;

class RenderTool : public ::testing::Test
{
protected:
    juce::TemporaryFile folder;
    juce::File dir;

    void SetUp() override
    {
        dir = folder.getFile();
        dir.createDirectory();
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        auto file = dir.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    static juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> audio;
        if (reader == nullptr)
            return audio;
        rate = reader->sampleRate;
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }
};
} // namespace

TEST_F (RenderTool, CompensatesLatencySoTheOutputLinesUpWithTheInput)
{
    // A 4 kHz tone burst: above the split, so with the dial closed it passes
    // through the high band and the limiter untouched.
    const double rate = 48000.0;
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
        juce::StringArray args { in.getFullPathName(), out.getFullPathName(), "--set", "dravel=0", "--block", "333" };
        if (! compensate)
            args.add ("--no-latency-compensation");
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        double outRate = 0.0;
        const auto audio = readWav (out, outRate);
        EXPECT_EQ (outRate, rate);
        EXPECT_EQ (audio.getNumSamples(), frames);
        ASSERT_EQ (audio.getNumChannels(), 2);

        // The centre of the burst's energy shows where it landed.
        double weighted = 0.0, total = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double e = (double) audio.getSample (0, i) * audio.getSample (0, i);
            weighted += e * i;
            total += e;
        }
        ASSERT_GT (total, 1.0);
        const double centre = weighted / total - (burstAt + burstLength / 2.0);
        const double expected = compensate ? 0.0 : 2464.0;
        EXPECT_NEAR (centre, expected, 3.0) << (compensate ? "compensated" : "raw");
    }
}

TEST_F (RenderTool, BadInputFailsWithOneLineAndWritesNothing)
{
    juce::AudioBuffer<float> tone (1, 4800);
    tone.clear();
    const auto good = writeWav ("good.wav", tone, 44100.0);
    const auto junk = dir.getChildFile ("junk.wav");
    junk.replaceWithText ("not audio at all");
    const auto out = dir.getChildFile ("out.wav");

    const juce::StringArray cases[] {
        { dir.getChildFile ("missing.wav").getFullPathName(), out.getFullPathName() },
        { junk.getFullPathName(), out.getFullPathName() },
        { good.getFullPathName(), out.getFullPathName(), "--set", "nonsense=1" },
        { good.getFullPathName(), out.getFullPathName(), "--set", "mix=2" },
        { good.getFullPathName(), out.getFullPathName(), "--set", "mix=loud" },
        { good.getFullPathName(), out.getFullPathName(), "--block", "0" },
        { good.getFullPathName(), out.getFullPathName(), "--frobnicate" },
        { good.getFullPathName() },
        { good.getFullPathName(), dir.getChildFile ("no/such/folder/out.wav").getFullPathName() },
    };
    for (const auto& args : cases)
    {
        const auto run = runRender (args);
        EXPECT_NE (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("dravel-render: ")) << run.output;
        EXPECT_FALSE (out.exists()) << args.joinIntoString (" ");
    }
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
}

TEST_F (RenderTool, MonoFilesRenderAsMono)
{
    juce::AudioBuffer<float> tone (1, 9600);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.3f * std::sin (0.05f * i));
    const auto in = writeWav ("mono.wav", tone, 44100.0);
    const auto out = dir.getChildFile ("mono-out.wav");
    const auto run = runRender ({ in.getFullPathName(), out.getFullPathName(), "--no-playhead" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    double rate = 0.0;
    const auto audio = readWav (out, rate);
    EXPECT_EQ (audio.getNumChannels(), 1);
    EXPECT_EQ (audio.getNumSamples(), 9600);
    EXPECT_EQ (rate, 44100.0);
}
