#pragma once
// The standalone application's clock, handed to the processor as its play
// head: a tempo of the user's (typed or tapped), an Ableton Link session, or
// JACK's transport (ClockLogic.h says what each means). The plug-in formats
// never see it; they keep their host's clock.
//
// Threads: the window sets the source and tempo on the message thread; the
// processor calls getPosition on the audio thread once per block, at its
// start; the device calls audioDeviceIOCallbackWithContext on the audio
// thread after the processor's block (it only counts samples and leaves its
// output silent). What crosses: the source and the tempo as atomics; the Link
// session and the JACK client are created on the message thread and
// published through an atomic pointer and flag before the audio thread may
// use them, and live until the clock goes (the JACK client until the device
// stops). Link is only created when the user chooses it.

#include "platform/JackTransport.h"
#include "standalone/ClockLogic.h"
#include "standalone/LinkSession.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

class StandaloneClock : public juce::AudioPlayHead, public juce::AudioIODeviceCallback
{
public:
    StandaloneClock();
    ~StandaloneClock() override;

    // Message thread. Choosing Link creates and enables the session; leaving
    // it disables it. JACK is followed only while the audio runs through JACK.
    void setSource (drv::ClockSource source);
    drv::ClockSource getSource() const { return source.load(); }
    // The tempo shown: the user's, or the session's or the transport's.
    double getTempo() const;
    // The user's tempo, or the Link session's while Link is chosen.
    void setTempo (double bpm);
    // A tap at `seconds` on a steady clock: sets the tempo once two taps give one.
    void tap (double seconds);
    // "2 Link-deltagare", "JACK rullar", "Inte via JACK", … (translated): empty for the user's tempo.
    juce::String status() const;
    bool audioThroughJack() const { return throughJack.load(); }
    bool hasLinkSession() const { return link.load() != nullptr; }
    std::size_t linkPeers() const { return linkOwner != nullptr ? linkOwner->peers() : 0; }
    // Joins JACK when it is chosen and the audio runs through it (the window calls this on its timer).
    void update();

    // The choice and the user's tempo, in the standalone's settings.
    void save (juce::PropertySet& settings) const;
    void restore (const juce::PropertySet& settings);

    // Audio thread.
    juce::Optional<PositionInfo> getPosition() const override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    std::atomic<drv::ClockSource> source { drv::ClockSource::internal };
    std::atomic<double> userTempo { drv::defaultClockBpm };
    mutable std::atomic<double> shownTempo { drv::defaultClockBpm }; // what the last block ran at
    drv::TapTempo taps;

    std::unique_ptr<drv::LinkSession> linkOwner;
    std::atomic<drv::LinkSession*> link { nullptr };
    platform::JackTransport jack;
    std::atomic<bool> jackOpen { false }, throughJack { false }, jackFailed { false };

    // Audio thread only (getPosition is const for the framework's sake).
    mutable drv::SampleClock sampleClock;
    mutable drv::SharedTransport linkTransport, jackTransport;
    std::atomic<double> sampleTime { 0.0 }; // samples the device has run, at the next block's start
    std::atomic<double> sampleRate { 48000.0 }, inputLatencySeconds { 0.0 };
    mutable std::atomic<bool> transportRolling { false };
    // Set when a device starts (the framework may call that while another
    // callback runs); the audio thread then restarts the sample clock's line.
    mutable std::atomic<bool> restartSampleClock { false };
};
