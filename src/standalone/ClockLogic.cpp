/*
 * Plain helpers for the standalone clock: settings words for the sources, a tempo range check, a
 * least-squares tap tempo over the last eight tap times, and the conversion of JACK's
 * bar/beat/tick into quarter notes.
 */
#include "standalone/ClockLogic.h"

#include <algorithm>
#include <cmath>

namespace drv
{
const char* clockSourceKey (ClockSource source)
{
    switch (source)
    {
        case ClockSource::link: return "link";
        case ClockSource::jack: return "jack";
        case ClockSource::internal: break;
    }
    return "internal";
}

ClockSource clockSourceFromKey (const std::string& key)
{
    if (key == "link")
        return ClockSource::link;
    if (key == "jack")
        return ClockSource::jack;
    return ClockSource::internal;
}

double usableClockTempo (double bpm)
{
    // NaN or infinity fails isfinite and falls back to the default, as does anything outside 40 to
    // 300.
    return std::isfinite (bpm) && bpm >= minClockBpm && bpm <= maxClockBpm ? bpm : defaultClockBpm;
}

std::optional<double> TapTempo::tap (double seconds)
{
    // A gap of more than two seconds, or a time not later than the last tap, starts a new run, so
    // the times within a run always increase.
    if (count > 0 && ! (seconds - times[static_cast<size_t> (count - 1)] <= resetSeconds && seconds > times[static_cast<size_t> (count - 1)]))
        count = 0;
    if (count == static_cast<int> (times.size()))
    {
        // When all eight slots are full, the oldest tap is dropped and the rest move down one.
        std::rotate (times.begin(), times.begin() + 1, times.end());
        --count;
    }
    times[static_cast<size_t> (count++)] = seconds;
    if (count < 2)
        return std::nullopt;

    // Slope of time against tap number; times relative to the first keep the sums small.
    const double n = count, meanIndex = (n - 1.0) / 2.0;
    double meanTime = 0.0;
    for (int i = 0; i < count; ++i)
        meanTime += (times[static_cast<size_t> (i)] - times[0]) / n;
    double across = 0.0, spread = 0.0;
    for (int i = 0; i < count; ++i)
    {
        across += (i - meanIndex) * (times[static_cast<size_t> (i)] - times[0] - meanTime);
        spread += (i - meanIndex) * (i - meanIndex);
    }
    // Example: taps at 0, 0.5 and 1.0 s give meanIndex 1, meanTime 0.5, across 1 and spread 2.
    // That is 0.5 s per beat, which is 120 BPM.
    const double secondsPerBeat = across / spread;
    return std::clamp (60.0 / secondsPerBeat, minClockBpm, maxClockBpm);
}

std::optional<QuarterPosition> quartersOf (const BarBeatTick& bbt)
{
    if (! (bbt.beatsPerBar > 0.0 && bbt.beatType > 0.0 && bbt.ticksPerBeat > 0.0 && bbt.beatsPerMinute > 0.0)
        || bbt.bar < 1 || bbt.beat < 1)
        return std::nullopt;
    // Example: in 6/8 with a 120 BPM eighth-note beat, each beat is 0.5 quarters. Bar 2, beat 1 is
    // 6 beats, which is 3 quarters, at 60 quarters per minute.
    const double quartersPerBeat = 4.0 / bbt.beatType;
    const double beats = (bbt.bar - 1) * bbt.beatsPerBar + (bbt.beat - 1) + bbt.tick / bbt.ticksPerBeat;
    return QuarterPosition { bbt.beatsPerMinute * quartersPerBeat, beats * quartersPerBeat };
}
} // namespace drv
