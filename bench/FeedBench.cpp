// The feed mixer per block (one loop playing, and a transition running with
// its sixteen filters), and the loader's analysis of one loop.

#include "feed/FeedMixer.h"
#include "feed/LoopAnalysis.h"
#include "groove/DrumLoop.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

std::shared_ptr<const drv::LoopSet> loop (float traitOffset)
{
    auto set = std::make_shared<drv::LoopSet>();
    std::vector<groovetest::Hit> hits;
    for (int h = 0; h < 32; ++h)
        hits.push_back ({ h * 0.25, 0.7f, h % 2 == 0 ? groovetest::Voice::kick : groovetest::Voice::hat });
    set->left = groovetest::render (hits, rate, 8.0);
    set->right = set->left;
    set->bars = 4;
    set->traits = { traitOffset, 0.5f, 0.5f };
    return set;
}

void mixBlocks (benchmark::State& state, bool transitions)
{
    const auto list = std::make_shared<const drv::FeedList> (drv::FeedList { loop (0.1f), loop (0.2f), loop (0.3f) });
    drv::FeedMixer mixer;
    mixer.prepare (rate);
    std::atomic<bool> next { false };
    drv::FeedSettings settings;
    settings.amount = 0.8f;
    settings.changeChoice = 3; // only requested changes
    std::vector<float> left (block, 0.1f), right (block, 0.1f);
    double beat = 0.0;
    for (auto _ : state)
    {
        next = transitions;
        mixer.process (list.get(), next, settings, { 124.0, beat, true }, left.data(), right.data(), block);
        beat += 124.0 * block / 60.0 / rate;
        benchmark::DoNotOptimize (left.data());
    }
    // Realtime factor: audio seconds per CPU second.
    state.counters["realtime"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

void BM_FeedOneLoop (benchmark::State& state)
{
    mixBlocks (state, false);
}
BENCHMARK (BM_FeedOneLoop);

void BM_FeedTransition (benchmark::State& state)
{
    mixBlocks (state, true);
}
BENCHMARK (BM_FeedTransition);

void BM_AnalyseFourBarLoop (benchmark::State& state)
{
    const auto set = loop (0.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (drv::analyseLoop (set->left, set->right, rate, "loop"));
}
BENCHMARK (BM_AnalyseFourBarLoop)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
