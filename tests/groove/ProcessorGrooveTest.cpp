#include "core/PluginProcessor.h"
#include "dsp/DnaTable.h"
#include "groove/DrumLoop.h"
#include "groove/GrooveLoad.h"

#include "WavFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

using namespace groovetest;

namespace
{
void writeWav (const juce::File& file, const std::vector<float>& mono, double sampleRate, int channels)
{
    ASSERT_TRUE (testfiles::writeWav (file, mono, sampleRate, 24, channels));
}

struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int changes = 0, begins = 0, ends = 0;
};

struct ProcessorGroove : ::testing::Test
{
    juce::TemporaryFile temp { ".wav" };
    juce::File file = temp.getFile();
    DravelProcessor processor;
    juce::RangedAudioParameter& dna = *processor.parameterTree().getParameter ("dna");

    juce::String load() { return loadAndWait (processor, file); }
};
} // namespace

TEST_F (ProcessorGroove, ADroppedLoopBecomesTheEgenGrooveAsOneUndoableGesture)
{
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bpm = 126.0;
    writeWav (file, renderLoop (recipe, 44100.0), 44100.0, 2);

    const float before = dna.getValue();
    ASSERT_NE (before, dna.convertTo0to1 (drv::customDnaIndex));
    GestureCount gestures;
    dna.addListener (&gestures);
    const auto reason = load();
    dna.removeListener (&gestures);

    EXPECT_EQ (reason, "");
    EXPECT_EQ (dna.getValue(), dna.convertTo0to1 (drv::customDnaIndex));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.changes, 1);
    ASSERT_TRUE (processor.hasUserGroove());
    for (int s = 0; s < 16; ++s)
        EXPECT_NEAR (processor.getCustomGroove().offset[s], recipe.groove.offset[s], 0.03) << s;

    // Saved with the state.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (xml->getStringAttribute ("egen")));
    ASSERT_EQ (saved.getSize(), sizeof (drv::DnaPattern));
    const auto groove = processor.getCustomGroove();
    EXPECT_EQ (std::memcmp (saved.getData(), &groove, sizeof (drv::DnaPattern)), 0);

    // One undo brings the earlier groove choice back.
    ASSERT_EQ (processor.undoSteps(), 1u);
    processor.angra();
    EXPECT_EQ (dna.getValue(), before);
}

TEST_F (ProcessorGroove, ATempoInTheNameTheUsersOrAFittingHostsSetsTheGrid)
{
    // Kicks on the beats of four bars at 126 BPM are eighths of two bars at 63:
    // the hits fit both, so only what is known besides them decides.
    std::vector<Hit> kicks;
    for (int beat = 0; beat < 16; ++beat)
        kicks.push_back ({ beat * 60.0 / 126.0, 0.8f, Voice::kick });
    const auto audio = render (kicks, 48000.0, 16 * 60.0 / 126.0);
    writeWav (file, audio, 48000.0, 1);
    const auto named = file.getSiblingFile (file.getFileNameWithoutExtension() + " 63 BPM.wav");
    writeWav (named, audio, 48000.0, 1);
    // A shuffle's hats fall between the sixteenths at 63 BPM.
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bpm = 126.0;
    const auto shuffled = file.getSiblingFile (file.getFileNameWithoutExtension() + " shuffle.wav");
    writeWav (shuffled, renderLoop (recipe, 48000.0), 48000.0, 1);

    struct Case
    {
        const juce::File* loop;
        double given, host, expected;
    };
    const Case cases[] {
        { &file, 0.0, 0.0, 126.0 },   { &named, 0.0, 0.0, 63.0 },   { &named, 126.0, 126.0, 63.0 },
        { &file, 63.0, 126.0, 63.0 }, { &file, 0.0, 63.0, 63.0 },   { &file, 0.0, 100.0, 126.0 },
        { &shuffled, 0.0, 63.0, 126.0 },
    };
    for (const auto& c : cases)
    {
        const auto result = DravelProcessor::analyseGrooveFile (*c.loop, [] { return false; }, c.given, c.host);
        EXPECT_EQ (result.failure, "");
        EXPECT_NEAR (result.analysis.bpm, c.expected, 0.01)
            << c.loop->getFileName() << ", given " << c.given << ", host " << c.host;
    }
    named.deleteFile();
    shuffled.deleteFile();
}

TEST_F (ProcessorGroove, AFileWithoutAUsableGrooveChangesNothingAndSaysWhy)
{
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    recipe.bars = 1;
    auto bar = renderLoop (recipe, 48000.0);
    bar.resize (24000);

    expectEachRefused (processor, file, {
        { "missing", [] (const juce::File& f) { f.deleteFile(); }, "Kan inte läsa filen" },
        { "not audio", [] (const juce::File& f) { f.replaceWithText ("RIFF but not really a wave file"); }, "Kan inte läsa filen" },
        { "silence", [] (const juce::File& f) { writeWav (f, std::vector<float> (4 * 48000), 48000.0, 1); }, "Hittar ingen rytm" },
        { "half a second", [&bar] (const juce::File& f) { writeWav (f, bar, 48000.0, 1); }, "Loopen är för kort" },
        { "a minute and more", [] (const juce::File& f) { writeWav (f, std::vector<float> (61 * 8000), 8000.0, 1); },
          "Loopen är för lång" },
    });
}

TEST (ProcessorGrooveLifetime, AJobOutlivingItsProcessorTouchesNothing)
{
    juce::TemporaryFile temp (".wav");
    LoopRecipe recipe;
    recipe.groove = shuffleGroove();
    writeWav (temp.getFile(), renderLoop (recipe, 48000.0), 48000.0, 1);

    bool called = false;
    {
        DravelProcessor processor;
        processor.loadGroove (temp.getFile(), [&called] (const juce::String&) { called = true; });
        // Time for the job to finish and post its result, which then arrives
        // after the processor is gone.
        juce::Thread::sleep (1000);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (called);
}
