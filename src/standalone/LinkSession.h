#pragma once
// One participant in an Ableton Link session: tempo, beat and bar phase
// shared with every Link peer on the network, and start/stop where the
// session shares it.
//
// Off until enable(true): while off nothing is sent or received and the
// session is this application's alone. Threads: enable, setTempo, tempo and
// peers on the message thread; positionAt on the audio thread only (Link's
// audio-side state is lock-free and allocation-free). Link runs its own
// network thread, started with the object.

#include <chrono>
#include <cstddef>
#include <memory>

namespace drv
{
class LinkSession
{
public:
    explicit LinkSession (double bpm);
    ~LinkSession();

    void enable (bool on);
    bool isEnabled() const;
    std::size_t peers() const;
    double tempo() const;
    // At once, for every peer.
    void setTempo (double bpm);

    // Link's clock: the host time every session position refers to.
    std::chrono::microseconds now() const;

    struct Position
    {
        double bpm = 0.0;
        double beats = 0.0; // quarter notes; its phase in a bar of four is the session's bar phase
        bool playing = false; // the session's transport
    };
    // Audio thread: the session's position at a host time.
    Position positionAt (std::chrono::microseconds hostTime) const;

    static constexpr double quantum = 4.0; // beats of a bar: the phase Link keeps in step

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
// The host time of a sample on the audio device's running count: a line
// fitted through the last 512 readings (Link's host-time filter), since
// callbacks come with milliseconds of jitter and the samples come with none.
// Audio thread only; it allocates nothing after construction.
class SampleClock
{
public:
    SampleClock();
    ~SampleClock();
    std::chrono::microseconds hostTimeOf (double sampleTime);
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace drv
