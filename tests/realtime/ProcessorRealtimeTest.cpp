// The whole processBlock, as a host calls it, must not allocate or lock:
// every preset and random parameter sets, stereo and mono blocks of many
// sizes, with the feed playing and the loop bus written.

#include "core/StateTestHelpers.h"
#include "params/Presets.h"
#include "realtime/ProcessorSession.h"
#include "realtime/RealtimeHooks.h"

#include <gtest/gtest.h>

#include <random>

using namespace session;

// Loads a feed of three loops, then runs every preset and 24 random settings through 24 blocks
// each. Allocations, frees and locks are counted inside processBlock only.
TEST (ProcessorRealtime, ProcessBlockNeitherAllocatesNorLocks)
{
    const LoopFolder loops (3);
    DravelProcessor p;
    MovingPlayHead head;
    p.setPlayHead (&head);
    p.loadFeed (juce::StringArray (loops.dir.getFullPathName()));
    ASSERT_TRUE (p.waitForFeedLoad (60000));
    ASSERT_NE (p.feedStatus().list, nullptr);
    // Prepared for 4096 frames, the largest block drawn below.
    p.setRateAndBufferSizeDetails (rate, 4096);
    p.prepareToPlay (rate, 4096);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    std::mt19937 random (5);
    const statetest::SeededRolls rolls (27); // for slumpa
    int blocks = 0;
    bool loopBusSeen = false, feedSeen = false;
    realtime::Counts worst;
    // This gives (numPresets + 24) × 24 blocks, which the final check expects to exceed 1000.
    for (int setting = 0; setting < drv::numPresets + 24; ++setting)
    {
        // Message thread work between blocks, counted nowhere.
        if (setting < drv::numPresets)
            p.applyPreset (setting);
        else
            p.slumpa ("allt");
        setReal (p, "dravel", 0.75f + 0.25f * static_cast<float> (setting % 2));
        setReal (p, "slinga", 1.0f);
        setReal (p, "matning", 0.8f);
        setReal (p, "byte", 0.0f);
        if (setting % 5 == 0)
            p.requestNext();

        for (int block = 0; block < 24; ++block)
        {
            // A block is mono when block plus setting is a multiple of 3. Frames run from 1 to
            // 4096, never past the prepared size.
            const int channels = (block + setting) % 3 == 0 ? 1 : 2;
            const int frames = 1 + static_cast<int> (random() % 4096);
            // Built outside the counted region on the outer buffer's memory, so its setup is not
            // charged to processBlock.
            juce::AudioBuffer<float> audio (buffer.getArrayOfWritePointers(), channels, frames);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    audio.setSample (c, i, 0.3f * std::sin (0.02f * static_cast<float> (i + block * 7)));

            realtime::start();
            p.processBlock (audio, midi);
            const auto counted = realtime::stop();
            // Keeps the block with the most events in total, along with the name of its first
            // event for the failure message.
            if (counted.allocations + counted.frees + counted.locks > worst.allocations + worst.frees + worst.locks)
                worst = counted;

            // Advancing the head and reading the view happen after stop, so they are not counted.
            head.advance (frames);
            ++blocks;
            p.readView ([&] (const drv::View& v) { loopBusSeen = loopBusSeen || v.loopBusActive; });
            feedSeen = feedSeen || p.feedStatus().current >= 0;
        }
    }
    p.setPlayHead (nullptr);

    EXPECT_EQ (worst.allocations, 0) << "first: " << worst.first;
    EXPECT_EQ (worst.frees, 0) << "first: " << worst.first;
    EXPECT_EQ (worst.locks, 0) << "first: " << worst.first;
    EXPECT_GT (blocks, 1000);
    EXPECT_TRUE (loopBusSeen);
    EXPECT_TRUE (feedSeen);
}
