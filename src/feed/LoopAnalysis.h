#pragma once
// Turning decoded samples into a feed loop: how many bars the loop spans and
// three traits that describe its sound. Offline work for the loader's worker
// thread; it allocates and may take a while on long files.

#include "feed/LoopSet.h"

#include <string>
#include <vector>

namespace drv
{
// A tempo written in a file name, such as "124bpm", "124 BPM" or "98.5_bpm";
// 0 when the name carries none between 40 and 300 BPM.
double tempoFromName (const std::string& name);

// Whole bars that a loop of the given length spans at a tempo (at least 1).
int32_t barsAtTempo (double seconds, double bpm);

// Bars for a loop whose hits give no tempo: the bar count whose tempo lies
// closest to a typical dance tempo, preferring power-of-two lengths.
int32_t barsFromLengthAlone (double seconds);

struct LoopAnalysis
{
    int32_t bars = 1;
    double bpm = 0.0; // the tempo the bar count implies
    std::array<float, 3> traits {};
};

// Bars and traits of a stereo loop. A tempo in the name wins over the tempo
// estimated from the hits. Traits: brightness (share of energy above 2 kHz),
// onset density (share of the loop's sixteenths holding a hit) and low-end
// share (energy below 140 Hz), each in 0 … 1.
LoopAnalysis analyseLoop (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                          const std::string& name);
} // namespace drv
