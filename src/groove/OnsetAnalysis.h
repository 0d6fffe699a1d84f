#pragma once
// Onsets and tempo of a drum loop, for the groove extractor and the feed loader.
//
// Everything here is plain offline analysis on a mono buffer: it allocates, so it
// runs on a worker thread, never on the audio thread. The analysis looks at the
// band above 150 Hz, where the engine moves hits; kick and sub only count
// through the click of their attack (the band below only tells a click that
// starts a body from one that does not, and dates an attack whose body swells
// in below before it rises above).

#include <vector>

namespace drv
{
// A Butterworth biquad low- or high-pass over a whole buffer, in double precision.
std::vector<float> butterworth (const std::vector<float>& x, double hz, bool highPass, double sampleRate);

// Rises closer than this to the previous one belong to the same sound: a ring
// that swells again, the pulses of a voice, a flam's grace note.
constexpr double sameSoundSeconds = 0.050;

struct Onset
{
    double seconds = 0.0; // start of the hit's attack, sub-sample accurate
    float strength = 0.0f; // RMS of the hit's first 10 ms above the tail it lands on (above 150 Hz, or 5 kHz)
    float riseDb = 0.0f; // how far its attack rises above what sounded just before it (attacks only)
};

// Hits of a mono buffer in time order, at least 50 ms apart: one per sound.
// A rise that falls back within a few ms to where it came from (a sample's
// splice, the click where a sample stops) is no hit.
std::vector<Onset> detectOnsets (const float* mono, int numSamples, double sampleRate);

// The onsets above, and the attacks a reading that already knows the grid
// chooses from, read from one analysis of the buffer: every rise by at least
// minRiseDb in one of its bands, one a rising run, each dated on its own
// (from 2 ms after the last, at its steepest rise, or where its body starts
// when that body is mostly below 150 Hz and rose there first: a bass note
// swelling in under a late pluck); a burst within 50 ms of a sound's start
// counts only when three times as strong as the sound so far.
struct OnsetsAndAttacks
{
    std::vector<Onset> onsets, attacks;
};
OnsetsAndAttacks detectOnsetsAndAttacks (const float* mono, int numSamples, double sampleRate, double minRiseDb);

// How well the onsets sit on a sixteenth grid of the given tempo: fit is the
// strength-weighted length of the mean phase vector (1 = every hit exactly on a
// sixteenth), phaseSeconds where the grid's sixteenths lie, in
// [-sixteenth / 2, sixteenth / 2).
struct GridFit
{
    double fit = 0.0;
    double phaseSeconds = 0.0;
};
GridFit fitSixteenthGrid (const std::vector<Onset>& onsets, double bpm);

// The same on a swung grid: every odd sixteenth sits late by the same amount,
// swing, from 0 (straight) to 0.5 of a sixteenth. fit counts each hit against
// the sixteenth it falls on; phaseSeconds is where the even sixteenths lie, in
// [-sixteenth, sixteenth); evenShare the strength share on even sixteenths.
struct SwungGridFit
{
    double fit = 0.0;
    double phaseSeconds = 0.0;
    double swing = 0.0;
    double evenShare = 0.0;
};
SwungGridFit fitSwungGrid (const std::vector<Onset>& onsets, double bpm);

// The sixteenth a position (in sixteenths from an even one) falls on when the
// odd sixteenths are swung late by `swing` sixteenths.
long long swungSixteenth (double position, double swing);

// The hits read as swung eighths, as a jazz ride plays them: a beat-long grid
// whose off-beat eighth sits late by its own amount, which the swung sixteenth
// grid cannot hold. swing is how late the off-beat eighth sits, in sixteenths
// (0 straight … 1 dotted); phaseSeconds where the beats lie; evenShare the
// strength share on the beats. fit is 0 unless this reading fits the hits
// clearly better than the swung sixteenth grid does.
SwungGridFit fitSwungEighths (const std::vector<Onset>& onsets, double bpm);

struct LoopTempo
{
    double bpm = 0.0; // 0 when no tempo could be found
    int bars = 0; // whole 4/4 bars the loop spans at bpm (at least 1 when bpm > 0)
    bool wholeBars = false; // the loop's length is exactly `bars` bars at bpm
    double fit = 0.0; // fitSwungGrid at bpm, or fitSwungEighths when offBeat > 0
    // Read as swung eighths: where the off-beat eighth sits in the beat, in
    // sixteenths (2 straight … 3 dotted); 0 when read on a sixteenth grid.
    double offBeat = 0.0;
};

// Tempo of a loop from its onsets and length, between minBpm and maxBpm. A
// tempo at which the loop is a whole number of bars is preferred when the hits
// agree with it, and of those one at which it is 1, 2, 4, 8 … bars; of two
// tempi an octave apart, the one whose sixteenths are all used wins. Below
// twice minBpm the hits may be read as swung eighths (the swung sixteenth
// grid at half such a tempo lies below the range).
LoopTempo estimateLoopTempo (const std::vector<Onset>& onsets, double durationSeconds,
                             double minBpm = 85.0, double maxBpm = 180.0);
} // namespace drv
