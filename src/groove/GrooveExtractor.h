#pragma once
// Groove extraction: a drum loop becomes a DnaPattern, the custom "EGEN" groove.
//
// The loop's tempo and sixteenth grid come from its hits (OnsetAnalysis.h). The
// loop is taken to start on a bar's downbeat, and the grid is placed so that the
// hits on the beats sit on it (their median deviation is zero); every other step
// is measured against that grid. The steps are then read again from every
// attack, each dated on its own by its steepest rise (a hat under a wash, a
// hit just after a faint tick, a sound that swells in); this second reading
// adds hits to steps the first finds played, and elsewhere only hits that lie
// where the grid places the step (a soft hat in a wash). A hit counts on the
// sixteenth of the swung grid it lies nearest, and a bar's sixteenth holds
// one hit: the one nearest where the bars with a single hit there play the
// step, or failing those its strongest; a bar's hit that barely rises where
// other bars' stand clear (under a crash) is left out of its step.
// Per sixteenth step of the bar, over the loop's bars:
// - offset: the median deviation of the step's hits from the straight grid, in
//   sixteenths (positive = later); 0 for a step without hits;
// - velocity: the median level of the step's hits relative to the loudest step;
// - ghost: how many bars hold a weak hit on the step (one under 0.45 of the
//   median hit's level), per bar of the loop.
// Swung eighths whose off-beats lie nearer the beat's last sixteenth than its
// middle one count there; when they are played before that sixteenth, the
// empty middle step takes their offset (one sixteenth more) and level, so a
// straight loop's off-beats swing with them.
//
// Offline work on a worker thread: it allocates and takes up to a few hundred ms.

#include "dsp/DnaPattern.h"
#include "groove/OnsetAnalysis.h"

#include <vector>

namespace drv
{
// A loop must hold at least one bar and be no longer than this.
constexpr double minGrooveSeconds = 1.0;
constexpr double maxGrooveSeconds = 60.0;

enum class GrooveError
{
    none,
    tooShort,
    tooLong,
    noRhythm
};

struct GrooveAnalysis
{
    GrooveError error = GrooveError::none;
    double bpm = 0.0;
    int bars = 0;
    double fit = 0.0; // how well the hits sit on the grid they were read on (1 = exactly)
    int hits[16] {}; // hits found per step over the whole loop
    DnaPattern pattern;
};

// knownBpm, when it lies between 40 and 300, is the loop's tempo as the user,
// the file name or the host gives it: the hits then only place the grid (and
// a loop within 2 % of whole bars at it is read as exactly whole bars).
// Otherwise the tempo is estimated from the hits (OnsetAnalysis.h).
GrooveAnalysis extractGroove (const float* mono, int numSamples, double sampleRate, double knownBpm = 0.0);

// Hits whose grid is known, as a MIDI clip's are: the first downbeat at 0 s,
// `bars` whole bars at `bpm`. They are read by the rules above (the swung
// readings included); only the grid's place is given, not taken from them.
GrooveAnalysis extractGrooveOnGrid (const std::vector<Onset>& hits, int bars, double bpm);

// A loop read at a host's tempo, which is only a guess for a loop made
// elsewhere even when its length fits: the hits' own reading replaces it when
// they find no rhythm at it, or when they fit clearly better at a tempo that
// is not an octave of it (an octave is the same grid, so the host decides).
GrooveAnalysis extractGrooveNearTempo (const float* mono, int numSamples, double sampleRate, double hostBpm);

// The tempo a groove loop is read at, from what is known besides its hits: a
// tempo in its file name, else one the user gave, else the host's when the
// loop is whole bars at it (within 2 %); 0 when none holds.
double grooveTempoHint (double namedBpm, double givenBpm, double hostBpm, double seconds);
} // namespace drv
