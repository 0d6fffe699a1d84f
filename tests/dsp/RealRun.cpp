/*
 * Plays a loop twice, plus an optional tail, through a fresh engine in 256-sample blocks and
 * collects each non-ghost hit it reports as a mark on the input clock. markOf then matches a note
 * to the nearest such mark in the second pass.
 */
#include "dsp/RealRun.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace corpus
{
Run runEngine (const Loop& loop, const drv::Params& p, const drv::DnaPattern* custom, const std::vector<float>* marker,
               int64_t tail)
{
    auto engine = std::make_unique<drv::Engine>();
    if (custom != nullptr)
        engine->publishCustomGroove (*custom);
    engine->prepare (rate, drv::simd::best());
    Run run { loop.left, loop.right, {}, engine->maxShiftSamples() };
    if (marker != nullptr)
        for (size_t i = 0; i < run.right.size(); ++i)
            run.right[i] += (*marker)[i];
    const size_t n = run.left.size();
    // A negative tail counts as none; e.g. a 48000-sample loop with a 12000 tail gives 108000
    // samples.
    const size_t total = 2 * n + static_cast<size_t> (std::max<int64_t> (tail, 0));
    std::vector<float> l (total), r (total);
    for (size_t i = 0; i < total; ++i)
    {
        // The modulo repeats the loop, so the tail replays its start.
        l[i] = run.left[i % n];
        r[i] = run.right[i % n];
    }
    const double samplesPerBeat = rate * 60.0 / loop.bpm;
    int32_t seen = 0;
    constexpr int block = 256;
    for (size_t start = 0; start < l.size(); start += block)
    {
        const int count = static_cast<int> (std::min<size_t> (block, l.size() - start));
        // The position is given in beats from the buffer's start, which is why a hit's beat times
        // samplesPerBeat is its sample.
        engine->process (p, loop.bpm, static_cast<double> (start) / samplesPerBeat, true, l.data() + start,
                         r.data() + start, count);
        const auto& v = engine->lastView();
        // Reads the hit ring from the last slot read up to hitWrite, wrapping at numHits.
        for (; seen != v.hitWrite; seen = (seen + 1) % drv::View::numHits)
            if (v.hits[seen].ghost == 0)
                run.marks.push_back ({ v.hits[seen].beat * samplesPerBeat, v.hits[seen] });
    }
    run.assumedMoves = engine->assumedMoves();
    // The buffers now hold the engine's output, which replaces the input copies.
    run.left = std::move (l);
    run.right = std::move (r);
    return run;
}

const Mark* markOf (const Run& run, const Loop& loop, const Note& note)
{
    // The note's attack shifted by one loop length lands it in the second pass.
    const double at = static_cast<double> (note.attack + static_cast<int64_t> (loop.left.size()));
    const Mark* best = nullptr;
    for (const auto& m : run.marks)
        if (m.sample >= at - 0.010 * rate && m.sample <= at + 0.040 * rate
            && (best == nullptr || std::abs (m.sample - at) < std::abs (best->sample - at)))
            best = &m;
    return best;
}
} // namespace corpus
