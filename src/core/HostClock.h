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

// How a host dates the block it hands a plug-in with latency. Most give the
// timeline position of the block's first input sample. Ardour (and Mixbus,
// built on it) gives where the block's output will be heard: it reads its
// tracks ahead by the route's latency and subtracts each plug-in's own latency
// from the position it passes that plug-in, so the input sits that many
// samples later on the timeline than the position says.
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
