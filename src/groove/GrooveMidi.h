#pragma once
// A groove as one bar of MIDI notes, and a MIDI drum clip's notes as a groove.
//
// Out: each playing step of the pattern becomes one note at its step plus its
// offset, its velocity the step's accent, so a sequencer's groove or quantise
// tools take the timing and the accents from the clip. Ghost weights are
// chances of added notes, not notes: they stay behind. In: the clip's note-ons
// are the hits of a loop whose bar lines are known, read by the groove
// extractor's rules (GrooveExtractor.h).
//
// Plain conversion, no file access: the MIDI file itself is read and written
// in the app layer (GrooveMidiFile.h).

#include "groove/GrooveExtractor.h"

#include <vector>

namespace drv
{
constexpr int grooveTicksPerQuarter = 960;
constexpr int grooveTicksPerStep = grooveTicksPerQuarter / 4;
constexpr int grooveTicksPerBar = 16 * grooveTicksPerStep;

struct GrooveNote
{
    double tick = 0.0; // from the clip's first bar line
    int velocity = 0; // 1 … 127
};

// One bar at grooveTicksPerQuarter, in time order: a note for every step with
// a velocity above 0. A step played before the bar's first tick sounds at the
// bar's end, where a looping clip plays it; offsets beyond one sixteenth are
// held at one.
std::vector<GrooveNote> grooveToNotes (const DnaPattern& pattern);

// The groove of a clip's note-ons at `ticksPerQuarter`, played at `bpm`: the
// clip spans the whole bars up to its last note, and notes struck together
// are one hit, its strongest.
GrooveAnalysis grooveFromNotes (std::vector<GrooveNote> notes, int ticksPerQuarter, double bpm);
} // namespace drv
