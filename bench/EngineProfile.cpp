// A fixed stretch of the engine for profilers and instruction counters, which
// need a run that does the same work every time (the benchmark library sizes
// its runs by the clock):
//   dravel_engine_profile [all|default|silence] [seconds] [block] [hash|blocks]
// Prints the realtime factor on the thread's CPU clock; with "hash", instead
// a hash of every output sample's bits, so two builds (or two instruction
// sets, DRAVEL_ISA=baseline) can be shown to give identical output. With
// "blocks", the distribution of single blocks: instructions per block as a
// share of the mean block (the same on every run, where the clock on a busy
// machine is not) and the thread's CPU time as a share of the block's
// real-time budget. Under
//   valgrind --tool=callgrind --toggle-collect='*measured*'
// only the measured stretch is counted.

#include "EngineRunner.h"
#include "InstructionCounter.h"
#include "ThreadClock.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DRAVEL_BLOCK_DUMPS 1
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
[[gnu::noinline]] void measured (benchrun::Runner& runner, double seconds)
{
    runner.frames = 0;
    runner.runFor (seconds);
}

// FNV-1a over the bits of every output sample, left then right.
uint64_t outputHash (benchrun::Runner& runner, double seconds)
{
    uint64_t hash = 14695981039346656037ull;
    runner.frames = 0;
    while (runner.frames < static_cast<int64_t> (seconds * benchrun::rate))
    {
        runner.step();
        for (size_t i = 0; i < runner.left.size(); ++i)
            for (const float x : { runner.left[i], runner.right[i] })
            {
                uint32_t bits;
                std::memcpy (&bits, &x, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    return hash;
}

struct Spread
{
    double p50 = 0.0, p99 = 0.0, max = 0.0, mean = 0.0;
};

Spread spreadOf (std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort (values.begin(), values.end());
    const auto at = [&values] (double q) {
        return values[std::min (values.size() - 1, static_cast<size_t> (q * static_cast<double> (values.size())))];
    };
    s.p50 = at (0.50);
    s.p99 = at (0.99);
    s.max = values.back();
    for (const double v : values)
        s.mean += v;
    s.mean /= static_cast<double> (values.size());
    return s;
}

// Every block counted and timed alone (the input copy of the runner's step
// included, a few instructions a sample).
void blockSpread (benchrun::Runner& runner, double seconds)
{
    const benchcount::InstructionCounter counter;
    std::vector<double> instructions, times;
    const auto blocks = static_cast<size_t> (seconds * benchrun::rate / runner.block) + 1;
    instructions.reserve (blocks);
    times.reserve (blocks);
    runner.frames = 0;
#if defined(DRAVEL_BLOCK_DUMPS)
    CALLGRIND_DUMP_STATS;
#endif
    while (runner.frames < static_cast<int64_t> (seconds * benchrun::rate))
    {
        const double start = benchclock::threadSeconds();
        const uint64_t before = counter.now();
        runner.step();
        const uint64_t after = counter.now();
#if defined(DRAVEL_BLOCK_DUMPS)
        // Under callgrind every block goes into a file of its own, which
        // block-instructions.sh reads where the kernel has no counter.
        CALLGRIND_DUMP_STATS;
#endif
        times.push_back (benchclock::threadSeconds() - start);
        instructions.push_back (static_cast<double> (after - before));
    }
    const double budget = runner.block / benchrun::rate;
    const Spread t = spreadOf (times);
    std::printf ("block %d, %zu blocks: time p50 %.2f %%, p99 %.2f %%, max %.2f %% of the budget\n", runner.block,
                 times.size(), 100.0 * t.p50 / budget, 100.0 * t.p99 / budget, 100.0 * t.max / budget);
    if (! counter.available())
    {
        std::printf ("no instruction counts: %s\n", counter.why().c_str());
        return;
    }
    const Spread c = spreadOf (instructions);
    const auto over = std::count_if (instructions.begin(), instructions.end(),
                                     [&c] (double v) { return v > 1.25 * c.mean; });
    std::printf ("block %d: instructions mean %.0f (%.0f a sample); p50 %.3f, p99 %.3f, max %.3f of the mean; "
                 "%.2f %% of blocks above 1.25\n",
                 runner.block, c.mean, c.mean / runner.block, c.p50 / c.mean, c.p99 / c.mean, c.max / c.mean,
                 100.0 * static_cast<double> (over) / static_cast<double> (instructions.size()));
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "all";
    const double seconds = argc > 2 ? std::atof (argv[2]) : 10.0;
    const int block = argc > 3 ? std::atoi (argv[3]) : 512;
    if (mode != "all" && mode != "default" && mode != "silence")
    {
        std::fprintf (stderr, "usage: dravel_engine_profile [all|default|silence] [seconds] [block] [hash|blocks]\n");
        return 2;
    }

    const drv::Params params = mode == "default"   ? drv::Params()
                               : mode == "silence" ? benchrun::allFamiliesOnDecaying()
                                                   : benchrun::allFamiliesOn();
    benchrun::Runner runner (block, params, false);
    if (mode == "silence")
        runner.untilTailsDie();
    else
        runner.runFor (1.0); // lines and caches warm, the first hits analysed

    if (argc > 4 && std::string (argv[4]) == "blocks")
    {
        blockSpread (runner, seconds);
        return 0;
    }
    if (argc > 4 && std::string (argv[4]) == "hash")
    {
        std::printf ("%s, block %d, %.1f s: output hash %016llx\n", mode.c_str(), block, seconds,
                     static_cast<unsigned long long> (outputHash (runner, seconds)));
        return 0;
    }

    const double start = benchclock::threadSeconds();
    measured (runner, seconds);
    const double used = benchclock::threadSeconds() - start;
    std::printf ("%s, block %d: %.1f s of audio in %.3f s CPU = %.1fx realtime\n", mode.c_str(), block, seconds, used,
                 seconds / used);
    return 0;
}
