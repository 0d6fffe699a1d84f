// The whole effect chain at 48 kHz stereo on a drum-like loop: the default
// preset and every family fully on, at host blocks of 512 and 64 frames.
// "xRealtime" is seconds of audio processed per second of CPU: 100 means the
// chain costs 1 % of one core.

#include "dsp/Engine.h"
#include "HitLoop.h"
#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 124.0;

drv::Params allFamiliesOn()
{
    drv::Params p;
    p.dravel = 1.0f;
    p.mangd = p.stoka = 1.0f;
    p.band = p.tonhojd = p.tid = p.filter = 1.0f;
    p.kast = 1.0f;
    p.aterkoppling = 0.9f;
    for (auto& on : p.kastBox)
        on = true;
    p.rum = 1.0f;
    p.storlek = 1.0f;
    p.isbildning = 1.0f;
    return p;
}

// The processor runs every block with denormals flushed; so does the benchmark.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

// The engine fed the loop (or silence) block after block, as a host feeds it.
struct Runner
{
    const int block;
    const drv::Params params;
    bool silent;
    std::unique_ptr<drv::Engine> engine = std::make_unique<drv::Engine>();
    std::vector<float> left, right;
    size_t position = 0;
    double beat = 0.0;
    int64_t frames = 0;

    Runner (int blockSize, const drv::Params& p, bool silence)
        : block (blockSize), params (p), silent (silence),
          left (static_cast<size_t> (blockSize)), right (static_cast<size_t> (blockSize))
    {
        flushDenormals();
        engine->prepare (rate);
    }

    void step()
    {
        static const benchloop::HitLoop loop (rate, bpm);
        const size_t length = loop.left.size();
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = silent ? 0.0f : loop.left[position];
            right[i] = silent ? 0.0f : loop.right[position];
            position = (position + 1) % length;
        }
        engine->process (params, bpm, beat, true, left.data(), right.data(), block);
        beat += bpm / 60.0 * block / rate;
        frames += block;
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

// Silent input after every tail has died away (the room gives up after six
// seconds of silence): what an idle track on a drum bus costs.
void silenceAllOn (benchmark::State& state)
{
    Runner runner (static_cast<int> (state.range (0)), allFamiliesOn(), false);
    while (runner.frames < static_cast<int64_t> (4.0 * rate))
        runner.step();
    runner.silent = true;
    while (runner.frames < static_cast<int64_t> (34.0 * rate))
        runner.step();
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
