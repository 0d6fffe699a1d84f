#pragma once
// The musical clock of one block, from what the host's play head says.
//
// A host may send anything: a tempo of NaN, a position of NaN, an infinity or
// 1e39. One such value reaching the engine would turn every later sample NaN
// (grid indices and delay reads are integers taken from the clock), so a
// value that cannot be a real position or tempo counts as not given: the
// processor's own beat counter and 124 BPM stand in for it.

#include "dsp/GridIndex.h"

#include <cmath>
#include <optional>

namespace drv
{
struct HostClock
{
    double bpm = 124.0;
    double beatPos = 0.0;
    bool playing = true;
};

constexpr double maxHostBeats = maxClockBeats;

inline std::optional<double> usableTempo (std::optional<double> bpm)
{
    return bpm && std::isfinite (*bpm) ? bpm : std::nullopt;
}

inline std::optional<double> usableBeatPosition (std::optional<double> ppq)
{
    return ppq && std::abs (*ppq) <= maxHostBeats ? ppq : std::nullopt; // false for NaN too
}

// How a host dates the block it hands a plug-in with latency: by the timeline
// position of the block's first input sample, or by where the block's output
// will be heard. The VST 2 SDK relates the position to "the first sample in
// the buffers passed to the process() methods", so a host that says nothing
// else is taken at that word. What is known of each host, and where it comes
// from:
//
//   host      dating     source
//   Ardour    by output  verified: its source (route.cc process_output_buffers
//                        runs each processor at the route's read-ahead start
//                        minus the latency up to and including it;
//                        lv2_plugin.cc sends that position) and measured in
//                        Ardour 7.3, VST3 and LV2: tests/host/ardour_groove.py
//   Mixbus    by output  built on Ardour's engine (not measured)
//   Carla     by input   verified: its source (every plug-in gets the engine's
//                        one time info for the cycle; it compensates no
//                        plug-in latency, so input and output positions are
//                        the same block)
//   REAPER    by input   assumed: closed source; its guide says only that track
//                        media is read ahead so it is heard on time, and
//                        nothing public says the position it passes is moved
//   Bitwig    by input   assumed: closed source; nothing public on it
//   others    by input   the formats' definition above
enum class BlockDating
{
    byInput,
    byOutput,
};

// The hosts the table above names; the processor finds out which one runs.
enum class KnownHost
{
    ardour,
    mixbus,
    carla,
    reaper,
    bitwig,
    other,
};

constexpr BlockDating datingOf (KnownHost host)
{
    return host == KnownHost::ardour || host == KnownHost::mixbus ? BlockDating::byOutput : BlockDating::byInput;
}

// The host's position turned into the position of the block's first input
// sample, which is what the groove grid is laid on.
inline double inputBeatPosition (double hostBeat, BlockDating dating, int latencySamples, double bpm, double sampleRate)
{
    if (dating == BlockDating::byInput || ! (sampleRate > 0.0))
        return hostBeat;
    return hostBeat + latencySamples * bpm / 60.0 / sampleRate;
}

// ownBeat is the processor's running counter; a host that answers without a
// usable tempo or position is treated as running, like one that says nothing.
inline HostClock hostClock (std::optional<double> tempo, std::optional<double> ppq, bool hostPlaying, double ownBeat)
{
    tempo = usableTempo (tempo);
    ppq = usableBeatPosition (ppq);
    HostClock clock;
    clock.bpm = tempo.value_or (124.0);
    clock.beatPos = ppq.value_or (ownBeat);
    clock.playing = (! tempo && ! ppq) || hostPlaying;
    return clock;
}
} // namespace drv
