// The standalone's clock as the processor meets it: the user's tempo, saved
// with the settings, and an Ableton Link session shared with other peers
// (always inside a network namespace of the test's own, PrivateNetwork.h).

#include "PrivateNetwork.h"
#include "core/PluginProcessor.h"
#include "standalone/StandaloneClock.h"

#include <ableton/Link.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "Eventually.h"

namespace
{
using testwait::eventually;

// Where in its bar a position lies, in milliseconds at its tempo.
double barPhaseMs (const juce::AudioPlayHead::PositionInfo& p)
{
    const double beats = *p.getPpqPosition();
    return (beats - 4.0 * std::floor (beats / 4.0)) * 60000.0 / *p.getBpm();
}

// The difference of two bar phases, the shorter way round the bar.
double phaseGapMs (const juce::AudioPlayHead::PositionInfo& a, const juce::AudioPlayHead::PositionInfo& b)
{
    const double bar = 4.0 * 60000.0 / *a.getBpm();
    const double gap = std::abs (barPhaseMs (a) - barPhaseMs (b));
    return std::min (gap, bar - gap);
}
} // namespace

TEST (StandaloneClock, TheUsersTempoDrivesTheProcessorAndIsSaved)
{
    StandaloneClock clock;
    EXPECT_EQ (clock.getSource(), drv::ClockSource::internal);
    EXPECT_FALSE (clock.hasLinkSession()) << "Link waits for the user";

    // Four taps at 97.5 BPM, then the processor runs at it on its own counter.
    for (int i = 0; i < 4; ++i)
        clock.tap (50.0 + i * 60.0 / 97.5);
    EXPECT_NEAR (clock.getTempo(), 97.5, 1.0);
    clock.setTempo (97.5);
    DravelProcessor processor;
    processor.setPlayHead (&clock);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.getEngine().bpm.load(), 97.5);
    EXPECT_NEAR (processor.getBeatClock(), 2 * 512 * 97.5 / 60.0 / 48000.0, 1e-9);
    processor.setPlayHead (nullptr);

    // The choice and the tempo come back from the settings; JACK stays chosen
    // even while the audio does not run through it, and says so.
    clock.setSource (drv::ClockSource::jack);
    juce::PropertySet settings;
    clock.save (settings);
    StandaloneClock restored;
    restored.restore (settings);
    EXPECT_EQ (restored.getSource(), drv::ClockSource::jack);
    EXPECT_FALSE (restored.status().isEmpty());
    restored.setSource (drv::ClockSource::internal);
    EXPECT_EQ (restored.getTempo(), 97.5);
    EXPECT_EQ (*restored.getPosition()->getBpm(), 97.5);

    // A damaged file gives the user's tempo at 124, and Link off.
    juce::PropertySet damaged;
    damaged.setValue ("clockSource", "LINK!");
    damaged.setValue ("clockTempo", "fast");
    StandaloneClock fresh;
    fresh.restore (damaged);
    EXPECT_EQ (fresh.getSource(), drv::ClockSource::internal);
    EXPECT_EQ (fresh.getTempo(), 124.0);
    EXPECT_FALSE (fresh.hasLinkSession());
}

TEST (StandaloneClock, TwoStandalonesInALinkSessionShareTempoAndBarPhase)
{
    DRAVEL_ONLY_IN_PRIVATE_NETWORK();

    StandaloneClock a, b;
    a.setTempo (120.0);
    b.setTempo (90.0);
    a.setSource (drv::ClockSource::link);
    b.setSource (drv::ClockSource::link);
    ASSERT_TRUE (eventually ([&] { return a.linkPeers() == 1 && b.linkPeers() == 1; })) << "the peers never met";

    struct Change
    {
        StandaloneClock* from;
        StandaloneClock* to;
        double bpm;
    };
    for (const auto& change : { Change { &a, &b, 133.0 }, Change { &b, &a, 101.25 } })
    {
        change.from->setTempo (change.bpm);
        // Link carries a tempo as whole microseconds per beat.
        EXPECT_TRUE (eventually ([&] { return std::abs (change.to->getTempo() - change.bpm) < 0.001; }, 5.0))
            << "the tempo change never arrived: " << change.to->getTempo();
        // Asked one after the other, microseconds apart: the same tempo and bar phase.
        const auto pa = *a.getPosition();
        const auto pb = *b.getPosition();
        EXPECT_NEAR (*pa.getBpm(), change.bpm, 0.001);
        EXPECT_NEAR (*pb.getBpm(), change.bpm, 0.001);
        EXPECT_LT (phaseGapMs (pa, pb), 1.0) << barPhaseMs (pa) << " against " << barPhaseMs (pb) << " ms into the bar";
    }

    // The choice is saved like any other, and back on the user's tempo the peer is gone.
    juce::PropertySet settings;
    a.save (settings);
    EXPECT_EQ (settings.getValue ("clockSource"), "link");
    a.setSource (drv::ClockSource::internal);
    EXPECT_TRUE (eventually ([&] { return b.linkPeers() == 0; })) << "a peer that left is still seen";
}

TEST (StandaloneClock, LinkIsSilentUntilChosenAndSharedStartStopIsFollowed)
{
    DRAVEL_ONLY_IN_PRIVATE_NETWORK();

    // Another Link application, one that starts and stops its transport.
    ableton::Link other (126.0);
    other.enableStartStopSync (true);
    other.enable (true);

    StandaloneClock dravel;
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    EXPECT_EQ (other.numPeers(), 0u) << "a standalone on its own tempo must not join";

    dravel.setSource (drv::ClockSource::link);
    ASSERT_TRUE (eventually ([&] { return other.numPeers() == 1 && dravel.linkPeers() == 1; }));
    EXPECT_TRUE (eventually ([&] { return std::abs (*dravel.getPosition()->getBpm() - 126.0) < 0.001; }, 5.0));
    // Nobody has started the session: DRAVEL plays on.
    EXPECT_TRUE (dravel.getPosition()->getIsPlaying());

    const auto setPlaying = [&other] (bool playing) {
        auto state = other.captureAppSessionState();
        state.setIsPlaying (playing, other.clock().micros());
        other.commitAppSessionState (state);
    };
    // Blocks go on while the other application starts its transport, then stops it.
    setPlaying (true);
    for (int block = 0; block < 100; ++block)
    {
        EXPECT_TRUE (dravel.getPosition()->getIsPlaying());
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    setPlaying (false);
    EXPECT_TRUE (eventually ([&] { return ! dravel.getPosition()->getIsPlaying(); }, 5.0)) << "the stop never arrived";
}
