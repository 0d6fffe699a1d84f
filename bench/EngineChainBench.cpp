// The whole effect chain at 48 kHz stereo on a drum-like loop: the default
// preset and every family fully on, at host blocks of 512 and 64 frames.
// "xRealtime" is seconds of audio processed per second of CPU: 100 means the
// chain costs 1 % of one core.

#include "EngineRunner.h"
#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
using benchrun::allFamiliesOn;
using benchrun::rate;

struct Runner : benchrun::Runner
{
    using benchrun::Runner::Runner;

    void step()
    {
        benchrun::Runner::step();
        benchmark::DoNotOptimize (left.data());
    }

    void report (benchmark::State& state) const
    {
        state.SetItemsProcessed (frames);
        state.counters["xRealtime"] = benchmark::Counter (static_cast<double> (frames) / rate, benchmark::Counter::kIsRate);
    }
};

void runChain (benchmark::State& state, const drv::Params& params)
{
    Runner runner (static_cast<int> (state.range (0)), params, false);
    for (auto _ : state)
        runner.step();
    runner.report (state);
}

// Every block timed alone: the 50th and 99th percentile and the slowest
// block, each as a percentage of the block's real-time budget.
void worstBlockAllOn (benchmark::State& state)
{
    Runner runner (static_cast<int> (state.range (0)), allFamiliesOn(), false);
    std::vector<double> times;
    times.reserve (1u << 20);
    for (auto _ : state)
    {
        const double start = benchclock::threadSeconds();
        runner.step();
        if (times.size() < times.capacity())
            times.push_back (benchclock::threadSeconds() - start);
    }
    runner.report (state);
    if (times.empty())
        return;
    std::sort (times.begin(), times.end());
    const double budget = runner.block / rate;
    const auto at = [&times] (double q) { return times[std::min (times.size() - 1, static_cast<size_t> (q * static_cast<double> (times.size())))]; };
    state.counters["p50%"] = 100.0 * at (0.50) / budget;
    state.counters["p99%"] = 100.0 * at (0.99) / budget;
    state.counters["max%"] = 100.0 * times.back() / budget;
}

// Silent input after every tail has died away, the transport stopped: what
// an idle track on a drum bus costs.
void silenceAllOn (benchmark::State& state)
{
    Runner runner (static_cast<int> (state.range (0)), benchrun::allFamiliesOnDecaying(), false);
    runner.untilTailsDie();
    runner.frames = 0;
    for (auto _ : state)
        runner.step();
    runner.report (state);
}

void chainDefault (benchmark::State& state) { runChain (state, drv::Params()); }
void chainAllOn (benchmark::State& state) { runChain (state, allFamiliesOn()); }
} // namespace

BENCHMARK (chainDefault)->Arg (512)->Arg (64)->MinTime (2.0);
BENCHMARK (chainAllOn)->Arg (512)->Arg (64)->MinTime (2.0);
BENCHMARK (worstBlockAllOn)->Arg (512)->Arg (64)->MinTime (2.0);
BENCHMARK (silenceAllOn)->Arg (512)->MinTime (2.0);
BENCHMARK_MAIN();
