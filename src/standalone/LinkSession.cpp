/*
 * Thin wrappers over Ableton Link. LinkSession forwards to an ableton::Link held behind Impl, so
 * the Link headers stay in this file. SampleClock wraps Link's host-time filter, which maps a
 * running sample count to host time.
 */
#include "standalone/LinkSession.h"

#include <ableton/Link.hpp>
#include <ableton/link/HostTimeFilter.hpp>

namespace drv
{
struct LinkSession::Impl
{
    // Start/stop sync is on, so the session's play state is shared and positionAt can report it.
    explicit Impl (double bpm) : link (bpm) { link.enableStartStopSync (true); }
    ableton::Link link;
};

LinkSession::LinkSession (double bpm) : impl (std::make_unique<Impl> (bpm)) {}

LinkSession::~LinkSession() = default;

void LinkSession::enable (bool on)
{
    impl->link.enable (on);
}

bool LinkSession::isEnabled() const
{
    return impl->link.isEnabled();
}

std::size_t LinkSession::peers() const
{
    return impl->link.numPeers();
}

double LinkSession::tempo() const
{
    return impl->link.captureAppSessionState().tempo();
}

void LinkSession::setTempo (double bpm)
{
    // The tempo change is dated at Link's current clock time and committed from the app thread's
    // copy of the session state.
    auto state = impl->link.captureAppSessionState();
    state.setTempo (bpm, impl->link.clock().micros());
    impl->link.commitAppSessionState (state);
}

std::chrono::microseconds LinkSession::now() const
{
    return impl->link.clock().micros();
}

LinkSession::Position LinkSession::positionAt (std::chrono::microseconds hostTime) const
{
    const auto state = impl->link.captureAudioSessionState();
    return { state.tempo(), state.beatAtTime (hostTime, quantum), state.isPlaying() };
}
struct SampleClock::Impl
{
    ableton::link::HostTimeFilter<ableton::link::platform::Clock> filter;
};

SampleClock::SampleClock() : impl (std::make_unique<Impl>()) {}

SampleClock::~SampleClock() = default;

std::chrono::microseconds SampleClock::hostTimeOf (double sampleTime)
{
    return impl->filter.sampleTimeToHostTime (sampleTime);
}

// Clears the filter's fitted readings, so the next hostTimeOf starts a new line.
void SampleClock::reset()
{
    impl->filter.reset();
}
} // namespace drv
