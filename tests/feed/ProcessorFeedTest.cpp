#include "core/PluginProcessor.h"

#include "groove/DrumLoop.h"

#include "TempFolder.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

namespace
{
constexpr double rate = 48000.0;

struct Folder
{
    testfiles::TempFolder scratch;
    const juce::File& dir = scratch.dir;

    juce::File loop (const juce::String& name, int bars = 1)
    {
        std::vector<groovetest::Hit> hits;
        for (int b = 0; b < bars * 4; ++b)
            hits.push_back ({ b * 0.5, 0.8f, groovetest::Voice::kick });
        const auto samples = groovetest::render (hits, rate, bars * 2.0);
        const auto file = dir.getChildFile (name + ".wav");
        EXPECT_TRUE (testfiles::writeWav (file, samples, rate, 16)) << name;
        return file;
    }
};

// Waits until the processor's loader is idle. The limit only turns a hang
// into a failure: eight loops under the sanitizers on a loaded machine took over 30 s.
void waitForLoader (DravelProcessor& p)
{
    ASSERT_TRUE (p.waitForFeedLoad (120000)) << "the loader never finished";
}

juce::StringArray filesOf (DravelProcessor& p)
{
    return p.feedStatus().files;
}

size_t listSize (DravelProcessor& p)
{
    const auto list = p.feedStatus().list;
    return list != nullptr ? list->size() : 0;
}

void setParam (DravelProcessor& p, const char* id, float realValue)
{
    auto* param = p.parameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

float runBlock (DravelProcessor& p, int channels = 2, int frames = 512)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer.getMagnitude (0, frames);
}
} // namespace

TEST (ProcessorFeed, LoadsPublishesAndPlaysAFolder)
{
    Folder folder;
    const auto b = folder.loop ("b beat");
    const auto a = folder.loop ("a beat", 2);
    DravelProcessor p;
    p.setRateAndBufferSizeDetails (rate, 512);
    p.prepareToPlay (rate, 512);
    setParam (p, "matning", 1.0f);

    p.loadFeed (juce::StringArray (folder.dir.getFullPathName()));
    waitForLoader (p);
    EXPECT_EQ (filesOf (p), juce::StringArray (a.getFullPathName(), b.getFullPathName()));
    EXPECT_EQ (listSize (p), 2u);
    EXPECT_EQ (p.feedStatus().skipped, 0);

    float loudest = 0.0f;
    for (int i = 0; i < 200; ++i)
        loudest = std::max (loudest, runBlock (p));
    EXPECT_GE (p.feedStatus().current, 0);
    EXPECT_GT (loudest, 0.01f) << "the feed reaches the output";

    // A folder with nothing usable leaves the feed as it was.
    Folder junk;
    junk.dir.getChildFile ("x.wav").replaceWithText ("not audio");
    p.loadFeed (juce::StringArray (junk.dir.getFullPathName()));
    waitForLoader (p);
    EXPECT_EQ (listSize (p), 2u);
    EXPECT_EQ (p.feedStatus().skipped, 1);

    p.clearFeed();
    runBlock (p);
    EXPECT_EQ (p.feedStatus().current, -1);
    EXPECT_EQ (p.feedStatus().next, -1);
    EXPECT_TRUE (filesOf (p).isEmpty());
}

TEST (ProcessorFeed, ANewerLoadOrAClearSupersedesARunningOne)
{
    Folder first, second;
    for (int i = 0; i < 12; ++i)
        first.loop ("first " + juce::String (i), 4);
    const auto only = second.loop ("second");
    DravelProcessor p;

    p.loadFeed (juce::StringArray (first.dir.getFullPathName()));
    p.loadFeed (juce::StringArray (second.dir.getFullPathName()));
    waitForLoader (p);
    EXPECT_EQ (filesOf (p), juce::StringArray (only.getFullPathName()));

    p.loadFeed (juce::StringArray (first.dir.getFullPathName()));
    p.clearFeed();
    EXPECT_FALSE (p.feedStatus().loading);
    // The worker runs one job at a time, so once this one is done the cancelled
    // load has finished too.
    p.loadFeed (juce::StringArray (first.dir.getChildFile ("missing").getFullPathName()));
    waitForLoader (p);
    EXPECT_EQ (listSize (p), 0u);
}

TEST (ProcessorFeed, DestroyingTheProcessorDuringALoadIsSafe)
{
    Folder folder;
    for (int i = 0; i < 8; ++i)
        folder.loop ("loop " + juce::String (i), 8);
    for (int round = 0; round < 3; ++round)
    {
        auto p = std::make_unique<DravelProcessor>();
        p->loadFeed (juce::StringArray (folder.dir.getFullPathName()));
        std::this_thread::sleep_for (std::chrono::milliseconds (round * 20));
        p.reset();
    }
    // A crash or hang above is the failure this guards against; the files the
    // destroyed loads had open must still load completely afterwards.
    DravelProcessor after;
    after.loadFeed (juce::StringArray (folder.dir.getFullPathName()));
    waitForLoader (after);
    EXPECT_EQ (listSize (after), 8u);
    EXPECT_EQ (after.feedStatus().skipped, 0);
}

// A FIFO opened for reading waits for a writer for ever; in a feed folder, in
// the saved files or as a groove loop it must be passed over, so the loops
// around it load and closing the plug-in never has to kill a stuck job.
TEST (ProcessorFeed, FifosAreSkippedAndNothingWaitsOnThem)
{
    Folder folder;
    folder.loop ("a loop");
    const auto fifo = folder.dir.getChildFile ("b pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Should a reader hang on the FIFO anyway, a writer lets it go, so the
    // test fails instead of hanging.
    const auto release = [&] {
        juce::FileOutputStream unblock (fifo);
    };

    {
        DravelProcessor p;
        p.loadFeed (juce::StringArray (folder.dir.getFullPathName()));
        const bool finished = p.waitForFeedLoad (10000);
        if (! finished)
            release();
        EXPECT_TRUE (finished);
        EXPECT_EQ (listSize (p), 1u);
        EXPECT_EQ (p.feedStatus().skipped, 1);
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        DravelProcessor p;
        juce::MemoryBlock state;
        p.getStateInformation (state);
        auto xml = juce::String::fromUTF8 ((const char*) state.getData() + 8, (int) state.getSize() - 9);
        xml = xml.replace ("matningsfiler=\"\"", "matningsfiler=\"" + fifo.getFullPathName() + "\"");
        juce::MemoryBlock edited;
        p.copyXmlToBinary (*juce::parseXML (xml), edited);
        p.setStateInformation (edited.getData(), (int) edited.getSize());
        p.loadGroove (fifo, [] (const juce::String&) {});
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    const double closedAfterMs = juce::Time::getMillisecondCounterHiRes() - started;
    if (closedAfterMs > 3000.0)
        release();
    EXPECT_LT (closedAfterMs, 3000.0);
}

TEST (ProcessorFeed, SavedFilesAreReloadedAndMissingOnesSkippedButKept)
{
    Folder folder;
    const auto kept = folder.loop ("kept");
    const auto gone = folder.loop ("gone");
    juce::MemoryBlock state;
    juce::StringArray saved;
    {
        DravelProcessor p;
        p.loadFeed (juce::StringArray (kept.getFullPathName(), gone.getFullPathName()));
        waitForLoader (p);
        ASSERT_EQ (listSize (p), 2u);
        saved = filesOf (p);
        p.getStateInformation (state);
    }
    gone.deleteFile();

    DravelProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    waitForLoader (restored);
    EXPECT_EQ (listSize (restored), 1u);
    EXPECT_EQ (restored.feedStatus().skipped, 1);
    // The missing file's path is kept: saving again must not lose it.
    EXPECT_EQ (filesOf (restored), saved);
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    const auto before = restored.feedStatus().list;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (restored.feedStatus().loading) << "the same state again does not reload";
    EXPECT_EQ (restored.feedStatus().list, before);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) again.getData() + 8, (int) again.getSize() - 9),
               juce::String::fromUTF8 ((const char*) state.getData() + 8, (int) state.getSize() - 9));
}

// The audio thread plays while the message thread loads and clears feeds as
// fast as it can. Build with -DDRAVEL_SANITIZE=thread to check for races.
TEST (ProcessorFeed, LoadingAndClearingWhileAudioRuns)
{
    Folder a, b;
    a.loop ("a1");
    a.loop ("a2", 2);
    b.loop ("b1");
    DravelProcessor p;
    p.setRateAndBufferSizeDetails (rate, 256);
    p.prepareToPlay (rate, 256);
    setParam (p, "matning", 1.0f);
    setParam (p, "byte", 0.0f);
    setParam (p, "overgang", 0.0f);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            p.requestNext();
        }
    });
    for (int round = 0; round < 60; ++round)
    {
        p.loadFeed (juce::StringArray ((round % 2 == 0 ? a : b).dir.getFullPathName()));
        if (round % 3 == 0)
            waitForLoader (p);
        if (round % 5 == 4)
            p.clearFeed();
    }
    waitForLoader (p);
    done = true;
    audio.join();
    EXPECT_LE (listSize (p), 2u);
}
