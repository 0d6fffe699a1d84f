// The two per-frame taps at the end of the engine's loop: the GULD capture and
// the loop-bus write, at 48 kHz (one bus frame per frame) and 44.1 kHz (some
// frames written twice). "xRealtime" is seconds of audio per second of CPU.

#include "dsp/GuldRecorder.h"
#include "loopbus/LoopBusWriter.h"
#include "loopbus/MemoryRing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int block = 512;

void taps (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    trb::GuldRecorder recorder;
    recorder.prepare (rate, 0);
    drv::LoopBusWriter bus;
    bus.attach (std::make_unique<testing_ring::MemoryRing>());
    bus.prepare (rate);

    std::vector<float> left (block), right (block);
    for (int i = 0; i < block; ++i)
    {
        left[static_cast<size_t> (i)] = 0.5f * std::sin (0.031f * static_cast<float> (i));
        right[static_cast<size_t> (i)] = 0.5f * std::sin (0.047f * static_cast<float> (i));
    }

    for (auto _ : state)
    {
        bus.beginBlock (0, rate, 0.8f);
        for (int i = 0; i < block; ++i)
        {
            recorder.capture (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)], true);
            bus.write (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]);
        }
        bus.endBlock (drv::LoopBusWriter::wallClockMs());
    }
    benchmark::DoNotOptimize (recorder.written.load());
    state.counters["xRealtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (taps)->Arg (48000)->Arg (44100);
} // namespace

BENCHMARK_MAIN();
