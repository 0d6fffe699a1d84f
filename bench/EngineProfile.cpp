// A fixed stretch of the engine for profilers and instruction counters, which
// need a run that does the same work every time (the benchmark library sizes
// its runs by the clock):
//   dravel_engine_profile [all|default|silence] [seconds] [block] [hash]
// Prints the realtime factor on the thread's CPU clock; with "hash", instead
// a hash of every output sample's bits, so two builds (or two instruction
// sets, DRAVEL_ISA=baseline) can be shown to give identical output. Under
//   valgrind --tool=callgrind --toggle-collect='*measured*'
// only the measured stretch is counted.

#include "EngineRunner.h"
#include "ThreadClock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "all";
    const double seconds = argc > 2 ? std::atof (argv[2]) : 10.0;
    const int block = argc > 3 ? std::atoi (argv[3]) : 512;
    if (mode != "all" && mode != "default" && mode != "silence")
    {
        std::fprintf (stderr, "usage: dravel_engine_profile [all|default|silence] [seconds] [block] [hash]\n");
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
