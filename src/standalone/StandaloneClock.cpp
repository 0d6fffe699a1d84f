/*
 * Decides on each audio block where the play head's tempo and beat come from: the Link session at
 * the block's host time, JACK's transport, or the user's tempo without a beat position. The
 * message thread owns the Link session and opens JACK through update. The device callbacks count
 * samples and reset that count and the JACK flags as the device starts and stops. shownTempo
 * carries the tempo of the last block back to the window.
 */
#include "standalone/StandaloneClock.h"

#include "lang/Sprak.h"

namespace
{
const char* const sourceKey = "clockSource";
const char* const tempoKey = "clockTempo";
} // namespace

StandaloneClock::StandaloneClock() = default;

StandaloneClock::~StandaloneClock()
{
    // The published pointer is cleared first, so a later getPosition finds no session. linkOwner
    // itself is destroyed after this body.
    if (auto* session = link.exchange (nullptr))
        session->enable (false);
}

void StandaloneClock::setSource (drv::ClockSource chosen)
{
    if (chosen == drv::ClockSource::link)
    {
        if (linkOwner == nullptr)
        {
            linkOwner = std::make_unique<drv::LinkSession> (userTempo.load());
            // The pointer is stored only after the session is fully built, and it stays set after
            // Link is left.
            link.store (linkOwner.get());
        }
        // Alone, the session starts at the tempo shown; among peers it takes theirs.
        linkOwner->setTempo (userTempo.load());
        linkOwner->enable (true);
    }
    else if (linkOwner != nullptr)
    {
        // The session is disabled but kept, so choosing Link again reuses it, and a pointer the
        // audio thread has loaded stays valid.
        linkOwner->enable (false);
    }
    source.store (chosen);
    update();
}

double StandaloneClock::getTempo() const
{
    switch (source.load())
    {
        case drv::ClockSource::link: return linkOwner != nullptr ? linkOwner->tempo() : userTempo.load();
        // JACK's tempo is known only from the last block, where getPosition stores it.
        case drv::ClockSource::jack: return shownTempo.load();
        case drv::ClockSource::internal: break;
    }
    return userTempo.load();
}

void StandaloneClock::setTempo (double bpm)
{
    const double tempo = std::clamp (bpm, drv::minClockBpm, drv::maxClockBpm);
    userTempo.store (tempo);
    if (source.load() == drv::ClockSource::link && linkOwner != nullptr)
        linkOwner->setTempo (tempo);
}

void StandaloneClock::tap (double seconds)
{
    if (const auto tempo = taps.tap (seconds))
        setTempo (*tempo);
}

juce::String StandaloneClock::status() const
{
    switch (source.load())
    {
        case drv::ClockSource::link:
            return juce::String (linkPeers()) + " " + sprak::tr ("Link-deltagare");
        case drv::ClockSource::jack:
            if (! throughJack.load())
                return sprak::tr ("Inte via JACK");
            if (! jackOpen.load())
                return sprak::tr ("JACK svarar ej");
            return sprak::tr (transportRolling.load() ? "JACK rullar" : "JACK står");
        case drv::ClockSource::internal: break;
    }
    return {};
}

void StandaloneClock::update()
{
    // jackFailed stops a failed open from being retried on every poll; audioDeviceStopped clears
    // it, so the next device start tries again.
    if (source.load() == drv::ClockSource::jack && throughJack.load() && ! jackOpen.load() && ! jackFailed.load())
    {
        const bool joined = jack.open ("DRAVEL clock");
        jackFailed.store (! joined);
        jackOpen.store (joined);
    }
}

void StandaloneClock::save (juce::PropertySet& settings) const
{
    settings.setValue (sourceKey, drv::clockSourceKey (source.load()));
    settings.setValue (tempoKey, userTempo.load());
}

void StandaloneClock::restore (const juce::PropertySet& settings)
{
    // The tempo is restored first because setSource(link) hands userTempo to the new session.
    userTempo.store (drv::usableClockTempo (settings.getDoubleValue (tempoKey, drv::defaultClockBpm)));
    setSource (drv::clockSourceFromKey (settings.getValue (sourceKey).toStdString()));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneClock::getPosition() const
{
    PositionInfo info;
    const auto chosen = source.load();
    if (chosen == drv::ClockSource::link)
    {
        if (auto* session = link.load())
        {
            // audioDeviceAboutToStart sets this flag, and it is consumed here once, so the filter
            // is reset only on the audio thread.
            if (restartSampleClock.exchange (false))
                sampleClock.reset();
            // The block's first input sample came in that long before the device handed it over.
            const auto now = sampleClock.hostTimeOf (sampleTime.load());
            // Example: 256 samples of input latency at 48 kHz is 5333 µs, so the session is read
            // that much earlier.
            const auto captured = now - std::chrono::microseconds (std::llround (inputLatencySeconds.load() * 1.0e6));
            const auto position = session->positionAt (captured);
            info.setBpm (position.bpm);
            info.setPpqPosition (position.beats);
            info.setIsPlaying (linkTransport.playing (position.playing));
            shownTempo.store (position.bpm);
            return info;
        }
    }
    if (chosen == drv::ClockSource::jack && jackOpen.load())
    {
        if (const auto state = jack.query())
        {
            double bpm = userTempo.load();
            // Without BBT fields, the transport's seconds are counted at the user's tempo: 30 s at
            // 120 BPM is 60 beats.
            double beats = state->seconds * bpm / 60.0;
            if (state->bbt)
                if (const auto quarters = drv::quartersOf (*state->bbt))
                {
                    bpm = quarters->bpm;
                    beats = quarters->beats;
                }
            info.setBpm (bpm);
            info.setPpqPosition (beats);
            info.setIsPlaying (jackTransport.playing (state->rolling));
            transportRolling.store (state->rolling);
            shownTempo.store (bpm);
            return info;
        }
    }
    // The user's tempo on the processor's own beat counter, always running.
    info.setBpm (userTempo.load());
    info.setIsPlaying (true);
    shownTempo.store (userTempo.load());
    return info;
}

void StandaloneClock::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                        int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The device adds every callback's output into what it plays.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);
    // Only the audio thread writes this, so a load followed by a store is enough; after this block
    // it holds the next block's first sample.
    sampleTime.store (sampleTime.load() + numSamples);
}

void StandaloneClock::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A device that reports no rate is taken as 48 kHz, so the latency division stays finite.
    const double rate = device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;
    sampleRate.store (rate);
    inputLatencySeconds.store (std::max (0, device->getInputLatencyInSamples()) / rate);
    sampleTime.store (0.0);
    restartSampleClock.store (true);
    throughJack.store (device->getTypeName() == "JACK");
}

void StandaloneClock::audioDeviceStopped()
{
    throughJack.store (false);
    // Cleared before closing, because getPosition queries the client only while jackOpen is set.
    jackOpen.store (false);
    jack.close();
    jackFailed.store (false);
}
