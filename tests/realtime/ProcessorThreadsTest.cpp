// Everything that runs beside the audio thread in a session, at once: feed
// loads and loop switches on the worker, the GULD recording read by the
// timeline and saved as a backup, the loop bus written into the ring file,
// the editor's snapshot reads, presets and state saves on the message thread
// while a host thread also saves state. ThreadSanitizer (make test-tsan)
// reports any race among them; every build checks that the output stays
// finite and under the ceiling and that each reader got its data.

#include "dsp/Limiter.h"
#include "timeline/GuldTimeline.h"
#include "params/Presets.h"
#include "realtime/ProcessorSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace session;

TEST (ProcessorThreads, FeedGuldLoopBusAndEditorReadsBesideTheAudioThread)
{
    const LoopFolder loopsA (3), loopsB (2);
    DravelProcessor p;
    MovingPlayHead head;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (rate, 512);
    p.prepareToPlay (rate, 512);
    setReal (p, "dravel", 0.9f);
    setReal (p, "slinga", 1.0f);
    setReal (p, "matning", 0.8f);
    setReal (p, "byte", 0.0f);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    float worst = 0.0f;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int n = 0; ! done.load(); ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.4f * std::sin (0.03f * static_cast<float> (i + 512 * n)));
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    worst = std::isfinite (x) ? std::max (worst, std::abs (x)) : INFINITY;
                }
            head.advance (512);
            ++blocks;
        }
    });

    // A host saving the state from a thread of its own.
    std::atomic<int> stateSaves { 0 };
    std::thread host ([&] {
        while (! done.load())
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            stateSaves += state.getSize() > 0 ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    trb::GuldPalette palette { juce::Colours::black, juce::Colours::grey, juce::Colours::orange, juce::Colours::yellow,
                               juce::Colours::red,   juce::Colours::white, juce::Colours::white, juce::Colours::gold };
    trb::GuldTimeline timeline (p.recorder(), palette);
    timeline.setSize (600, 120);
    juce::Image strip (juce::Image::ARGB, 600, 120, true);

    int views = 0, backups = 0;
    bool loopBusSeen = false, feedSeen = false;
    // Three loads, each superseding the last, then on until a loop has played
    // (a sanitizer build is many times slower; two minutes at most).
    const auto start = juce::Time::getMillisecondCounter();
    for (int round = 0; round < 60 || blocks.load() < 400 || ! feedSeen; ++round)
    {
        if (juce::Time::getMillisecondCounter() - start > 120000)
            break;
        if (round < 60 && round % 20 == 0)
            p.loadFeed (juce::StringArray ((round == 20 ? loopsB : loopsA).dir.getFullPathName()));
        p.requestNext();
        if (round % 4 == 0)
            p.applyPreset (round % drv::numPresets);
        setReal (p, "dravel", 0.9f);
        setReal (p, "slinga", 1.0f);
        p.readView ([&] (const drv::View& v) {
            ++views;
            loopBusSeen = loopBusSeen || v.loopBusActive;
        });
        feedSeen = feedSeen || p.feedStatus().current >= 0;
        timeline.timerTick (juce::Time::getMillisecondCounter());
        {
            juce::Graphics g (strip);
            timeline.paintEntireComponent (g, false);
        }
        if (round % 10 == 9 && p.saveSkolmBackup() != juce::File())
            ++backups;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    ASSERT_TRUE (p.waitForFeedLoad (120000));
    done = true;
    audio.join();
    host.join();
    p.setPlayHead (nullptr);

    EXPECT_LE (worst, drv::Limiter::ceiling);
    EXPECT_GT (views, 0);
    EXPECT_TRUE (loopBusSeen);
    EXPECT_TRUE (feedSeen);
    EXPECT_GT (backups, 0);
    EXPECT_GT (stateSaves.load(), 0);
}
