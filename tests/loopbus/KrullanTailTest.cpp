// krullan-tail runs as its own process, as SKOLM would, while an engine on
// another thread keeps writing the ring.

#include "dsp/Engine.h"
#include "loopbus/RingFile.h"
#include "loopbus/RingLayout.h"
#include "TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using testfiles::TempFolder;

// Runs krullan-tail with the given arguments and returns its combined output; exitCode is -1 when
// the process could not be started. The 10 s wait follows reading all output, which lasts until
// the tool's output ends.
juce::String runTail (const juce::StringArray& args, int& exitCode)
{
    juce::ChildProcess tail;
    juce::StringArray command { KRULLAN_TAIL_EXE };
    command.addArray (args);
    if (! tail.start (command))
    {
        exitCode = -1;
        return {};
    }
    const auto output = tail.readAllProcessOutput();
    tail.waitForProcessToFinish (10000);
    exitCode = static_cast<int> (tail.getExitCode());
    return output;
}

// An engine on its own thread, sending to channel 2 at full send, about twice
// as fast as real time. Everything it outputs is kept in `sentL` / `sentR`.
struct RunningEngine
{
    static constexpr int block = 512;
    // Sixty seconds at 48 kHz. Both vectors are sized up front so the engine thread never
    // reallocates them while the test thread reads frames it has already published.
    static constexpr size_t maxFrames = 48000 * 60;

    drv::Engine engine;
    std::vector<float> sentL, sentR;
    // Raised only after a block is fully written, so every frame below this count can be read.
    std::atomic<size_t> sentFrames { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;

    explicit RunningEngine (const juce::File& ringFile)
    {
        engine.prepare (48000.0, drv::simd::best());
        engine.loopBus.attach (drv::openRingFile (ringFile));
        engine.loopBus.prepare (48000.0);
        sentL.resize (maxFrames);
        sentR.resize (maxFrames);
        // The thread starts last, once the ring is attached and the vectors are sized.
        thread = std::thread ([this] { run(); });
    }

    // Joining here keeps the thread from outliving the vectors it writes.
    ~RunningEngine() { finish(); }

    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        drv::Params params;
        params.dravel = 1.0f;
        params.slinga = 1.0f;
        // Slot 1 of the ring, which krullan-tail reports as channel 2 in the checks below; slot 0
        // stays empty and shows as channel 1.
        params.loopChannel = 1;
        size_t done = 0;
        while (! stop && done + block <= maxFrames)
        {
            float* l = sentL.data() + done;
            float* r = sentR.data() + done;
            for (int i = 0; i < block; ++i)
            {
                const auto t = static_cast<double> (done + static_cast<size_t> (i)) / 48000.0;
                // The left tone carries a 2 ms click every quarter second, 96 frames adding 0.5 at
                // 48 kHz.
                l[i] = static_cast<float> (0.4 * std::sin (2.0 * M_PI * 110.0 * t) + (std::fmod (t, 0.25) < 0.002 ? 0.5 : 0.0));
                r[i] = static_cast<float> (0.4 * std::sin (2.0 * M_PI * 165.0 * t));
            }
            engine.process (params, 120.0, static_cast<double> (done) / 24000.0, true, l, r, block);
            done += block;
            sentFrames.store (done);
            // A 512-frame block is about 10.7 ms of audio, so a 5 ms pause plus the processing
            // time keeps the engine well ahead of real time without running away.
            std::this_thread::sleep_for (std::chrono::microseconds (5000));
        }
    }
};

TEST (KrullanTail, ReadsExactlyWhatTheEngineSent)
{
    TempFolder temp;
    const auto ringFile = temp.dir.getChildFile ("krullan.ring");
    const auto wavFile = temp.dir.getChildFile ("tail.wav");
    {
        RunningEngine running (ringFile);
        ASSERT_TRUE (running.engine.loopBus.ready());
        // Three seconds are sent before copying, so the 1.5 s asked for below is already in the
        // ring.
        while (running.sentFrames.load() < 3 * 48000)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        int exitCode = 0;
        // Channel 2, 1.5 s: at 48 kHz that is 72000 frames, the count checked on the reported
        // range and on the WAV.
        const auto copied = runTail ({ "--ring", ringFile.getFullPathName(), "--copy", "2", "1.5", wavFile.getFullPathName() }, exitCode);
        ASSERT_EQ (exitCode, 0) << copied;
        const auto state = runTail ({ "--ring", ringFile.getFullPathName() }, exitCode);
        ASSERT_EQ (exitCode, 0) << state;
        EXPECT_TRUE (state.contains ("channel 1: KRLN v1, 0 frames written, no heartbeat yet")) << state;
        EXPECT_TRUE (state.contains ("channel 2: KRLN v1, ")) << state;
        EXPECT_TRUE (state.fromFirstOccurrenceOf ("channel 2:", false, false).upToFirstOccurrenceOf ("\n", false, false)
                         .contains ("s ago")) << state;

        // The engine is stopped before sentL and sentR are compared, so no block is written during
        // the comparison.
        running.finish();

        // "channel 2: frames A to B (...)": bus frame k is engine output frame k.
        const auto range = copied.fromFirstOccurrenceOf ("frames ", false, false);
        const auto first = range.upToFirstOccurrenceOf (" to", false, false).getLargeIntValue();
        const auto last = range.fromFirstOccurrenceOf ("to ", false, false).getLargeIntValue();
        // The reported range is inclusive at both ends, hence the + 1.
        ASSERT_EQ (last - first + 1, 72000) << copied;
        // Every copied frame must be one the engine had already published.
        ASSERT_LE (static_cast<size_t> (last) + 1, running.sentFrames.load());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        ASSERT_EQ (reader->lengthInSamples, 72000);
        juce::AudioBuffer<float> got (2, 72000);
        // Exact equality below holds only if the WAV keeps each sample without loss.
        ASSERT_TRUE (reader->read (&got, 0, 72000, 0, true, true));

        float loudest = 0.0f;
        for (int i = 0; i < 72000; ++i)
        {
            const auto k = static_cast<size_t> (first) + static_cast<size_t> (i);
            ASSERT_EQ (got.getSample (0, i), running.sentL[k]) << k;
            ASSERT_EQ (got.getSample (1, i), running.sentR[k]) << k;
            loudest = std::max (loudest, std::abs (running.sentL[k]));
        }
        EXPECT_GT (loudest, 0.1f); // the comparison covered real signal, not silence
    }
}

TEST (KrullanTail, RefusesMissingFilesAndChannels)
{
    TempFolder temp;
    int exitCode = 0;
    // A ring file that does not exist must fail.
    runTail ({ "--ring", temp.dir.getChildFile ("none.ring").getFullPathName() }, exitCode);
    EXPECT_NE (exitCode, 0);
    // A copy request with no ring given must fail.
    runTail ({ "--copy", "5", "1", temp.dir.getChildFile ("x.wav").getFullPathName() }, exitCode);
    EXPECT_NE (exitCode, 0);

    // A fresh ring has nothing to copy, and no file is left behind.
    const auto ringFile = temp.dir.getChildFile ("krullan.ring");
    // The ring is created and attached but nothing is written, so a 1 s copy from channel 1 must
    // fail and must not leave x.wav behind.
    drv::LoopBusWriter writer;
    writer.attach (drv::openRingFile (ringFile));
    ASSERT_TRUE (writer.ready());
    runTail ({ "--ring", ringFile.getFullPathName(), "--copy", "1", "1", temp.dir.getChildFile ("x.wav").getFullPathName() }, exitCode);
    EXPECT_NE (exitCode, 0);
    EXPECT_FALSE (temp.dir.getChildFile ("x.wav").exists());
}
} // namespace
