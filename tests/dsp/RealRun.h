#pragma once
// The engine run over a corpus loop, and the marks it leaves for the notes.

#include "dsp/Engine.h"
#include "dsp/RealCorpus.h"

#include <cstdint>
#include <vector>

namespace corpus
{
struct Mark
{
    double sample = 0.0; // input clock
    drv::HitMark mark;
};

struct Run
{
    std::vector<float> left, right;
    std::vector<Mark> marks;
    int32_t maxShift = 0;
    int64_t assumedMoves = 0;
};

// Two passes of the loop, so the second starts with history; the marks of
// both. `marker` is added to the right channel. `tail` more samples of the
// loop's start follow, so what the second pass's last notes become has
// left the engine's delays by the end.
Run runEngine (const Loop& loop, const drv::Params& p, const drv::DnaPattern* custom = nullptr,
               const std::vector<float>* marker = nullptr, int64_t tail = 0);

// The mark of the note in the loop's second pass: the nearest one from 10 ms
// before to 40 ms after its attack.
const Mark* markOf (const Run& run, const Loop& loop, const Note& note);
} // namespace corpus
