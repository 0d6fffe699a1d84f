// A fixed stretch of the engine for profilers and instruction counters, which
// need a run that does the same work every time (the benchmark library sizes
// its runs by the clock):
//   dravel_engine_profile [all|default|silence] [seconds] [block]
// Prints the realtime factor on the thread's CPU clock. Under
//   valgrind --tool=callgrind --toggle-collect='*measured*'
// only the measured stretch is counted.

#include "EngineRunner.h"
#include "ThreadClock.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
[[gnu::noinline]] void measured (benchrun::Runner& runner, double seconds)
{
    runner.frames = 0;
    runner.runFor (seconds);
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "all";
    const double seconds = argc > 2 ? std::atof (argv[2]) : 10.0;
    const int block = argc > 3 ? std::atoi (argv[3]) : 512;
    if (mode != "all" && mode != "default" && mode != "silence")
    {
        std::fprintf (stderr, "usage: dravel_engine_profile [all|default|silence] [seconds] [block]\n");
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

    const double start = benchclock::threadSeconds();
    measured (runner, seconds);
    const double used = benchclock::threadSeconds() - start;
    std::printf ("%s, block %d: %.1f s of audio in %.3f s CPU = %.1fx realtime\n", mode.c_str(), block, seconds, used,
                 seconds / used);
    return 0;
}
