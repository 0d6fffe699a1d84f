// Groove extraction of a four-bar drum loop at 48 kHz: the work a dropped loop
// costs on the worker thread before "EGEN" changes.

#include "groove/DrumLoop.h"
#include "groove/GrooveExtractor.h"

#include <benchmark/benchmark.h>

namespace
{
// hostBpm 0: read from the hits alone; else at a host's tempo, as a dropped
// loop in the plug-in is when its length fits.
void extract (benchmark::State& state, double bpm, int bars, double hostBpm = 0.0)
{
    groovetest::LoopRecipe recipe;
    recipe.groove = groovetest::shuffleGroove();
    recipe.bpm = bpm;
    recipe.bars = bars;
    recipe.kickOnBeats = true;
    const auto audio = groovetest::renderLoop (recipe, 48000.0);
    for (auto _ : state)
    {
        auto result = hostBpm > 0.0
                          ? drv::extractGrooveNearTempo (audio.data(), static_cast<int> (audio.size()), 48000.0, hostBpm)
                          : drv::extractGroove (audio.data(), static_cast<int> (audio.size()), 48000.0);
        benchmark::DoNotOptimize (result);
    }
    state.SetLabel (std::to_string (audio.size() / 48000.0) + " s of audio");
}

void fourBarLoop (benchmark::State& state)
{
    extract (state, static_cast<double> (state.range (0)), 4);
}

// Four bars at 124 in a host at 124 (one reading) and at 186, where the four
// bars are six and the hits' own reading is needed as well.
void fourBarsAtAHost (benchmark::State& state)
{
    extract (state, 124.0, 4, static_cast<double> (state.range (0)));
}

// The longest loop accepted: 32 bars at 128 BPM are 60 s.
void longestLoop (benchmark::State& state)
{
    extract (state, 128.0, 32);
}
} // namespace

BENCHMARK (fourBarLoop)->Arg (90)->Arg (124)->Arg (160)->Unit (benchmark::kMillisecond);
BENCHMARK (fourBarsAtAHost)->Arg (124)->Arg (186)->Unit (benchmark::kMillisecond);
BENCHMARK (longestLoop)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
