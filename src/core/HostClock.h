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
// will be heard. What is known, and where it comes from:
//
//   host      dating     source
//   Ardour    by output  its source (route.cc process_output_buffers runs each
//                        processor at the route's read-ahead start minus the
//                        latency up to and including it; lv2_plugin.cc sends
//                        that position); measured in Ardour 7.3, VST3 and LV2:
//                        tests/host/ardour_groove.py
//   Mixbus    by output  built on Ardour's engine
//   Carla     by input   its source (every plug-in gets the engine's one time
//                        info for the cycle; it compensates no plug-in latency)
//   REAPER    by input   not stated anywhere public: its guide says only that
//                        track media is read ahead to be heard on time
//   Bitwig    by input   not stated anywhere public
//   others    by input   the framework's and the formats' reading of a position
//
// A host found to date by output is one more line in the processor's datingOf.
enum class BlockDating
{
    byInput,
    byOutput,
};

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
