/*
 * Converts between a groove pattern and one bar of MIDI-style notes, in both directions.
 * grooveToNotes turns each of the 16 steps with a positive accent into one tick and velocity,
 * wrapping early notes to the bar's end, then sorts them by time. grooveFromNotes drops unusable
 * notes and turns ticks into seconds at the given tempo. It merges notes struck at the same tick
 * into one hit and counts the bars the clip spans. The hits then go to extractGrooveOnGrid, which
 * reads them on a grid whose first downbeat is at 0 s.
 */
#include "groove/GrooveMidi.h"

#include <algorithm>
#include <cmath>

namespace drv
{
std::vector<GrooveNote> grooveToNotes (const DnaPattern& pattern)
{
    std::vector<GrooveNote> notes;
    for (int s = 0; s < 16; ++s)
    {
        const float accent = pattern.velocity[s];
        // The negated comparison also skips a NaN accent, not only zero or negative ones.
        if (! (accent > 0.0f))
            continue;
        const float offset = std::isfinite (pattern.offset[s]) ? std::clamp (pattern.offset[s], -1.0f, 1.0f) : 0.0f;
        auto tick = std::lround ((s + static_cast<double> (offset)) * grooveTicksPerStep);
        // Wraps into 0 … grooveTicksPerBar - 1: step 0 at offset -0.25 gives tick -60, and (-60 %
        // 3840 + 3840) % 3840 = 3780, near the bar's end.
        tick = ((tick % grooveTicksPerBar) + grooveTicksPerBar) % grooveTicksPerBar;
        // An accent of 0.5 gives lround (63.5) = 64; an accent so small it rounds to 0 is still
        // sent as velocity 1.
        const auto velocity = std::clamp (static_cast<int> (std::lround (std::min (accent, 1.0f) * 127.0f)), 1, 127);
        notes.push_back ({ static_cast<double> (tick), velocity });
    }
    std::sort (notes.begin(), notes.end(), [] (const GrooveNote& a, const GrooveNote& b) { return a.tick < b.tick; });
    return notes;
}

GrooveAnalysis grooveFromNotes (std::vector<GrooveNote> notes, int ticksPerQuarter, double bpm)
{
    GrooveAnalysis result;
    // Drops silent notes and ticks that are negative or NaN, since the negated comparison is false
    // for NaN.
    notes.erase (std::remove_if (notes.begin(), notes.end(),
                                 [] (const GrooveNote& n) { return n.velocity <= 0 || ! (n.tick >= 0.0); }),
                 notes.end());
    // A non-positive ticksPerQuarter would make secondsPerTick infinite or negative.
    if (notes.empty() || ticksPerQuarter <= 0)
    {
        result.error = GrooveError::noRhythm;
        return result;
    }
    std::sort (notes.begin(), notes.end(), [] (const GrooveNote& a, const GrooveNote& b) { return a.tick < b.tick; });

    // At 120 BPM and 960 ticks per quarter a tick lasts 0.5 / 960 s.
    const double secondsPerTick = 60.0 / bpm / ticksPerQuarter;
    std::vector<Onset> hits;
    for (const auto& n : notes)
    {
        const Onset hit { n.tick * secondsPerTick, static_cast<float> (std::min (n.velocity, 127)) / 127.0f };
        // A chord of drums is one hit, as it is one attack in a loop's audio.
        if (! hits.empty() && hits.back().seconds == hit.seconds)
            hits.back().strength = std::max (hits.back().strength, hit.strength);
        else
            hits.push_back (hit);
    }
    const double barTicks = 4.0 * ticksPerQuarter;
    // A last note at tick 3840 with 960 per quarter gives floor (1) + 1 = 2 bars, so a note on a
    // bar line opens that bar; the cap keeps the int cast in range.
    const int bars = static_cast<int> (std::min (1.0e6, std::floor (notes.back().tick / barTicks))) + 1;
    return extractGrooveOnGrid (hits, bars, bpm);
}
} // namespace drv
