// The whole effect chain at 48 kHz stereo on a drum-like loop: the default
// preset and every family fully on, at host blocks of 512 and 64 frames.
// "xRealtime" is seconds of audio processed per second of CPU: 100 means the
// chain costs 1 % of one core.

#include "dsp/Engine.h"
#include "dsp/HitSignals.h"

#include <benchmark/benchmark.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 124.0;

// Two bars of kicks, ticks, clicks and a tone over quiet noise, as the host
// would hand it over.
struct Loop
{
    std::vector<float> left, right;

    Loop()
    {
        const auto beatLength = static_cast<size_t> (rate * 60.0 / bpm);
        const size_t length = 8 * beatLength;
        left = hits::noise (rate, static_cast<int> (length), 5);
        for (auto& x : left)
            x *= 0.02f;
        const auto click = hits::click (rate, 4800);
        const auto tick = hits::tick (rate, 4800);
        const auto tone = hits::tone (rate, 12000);
        const auto add = [this, length] (const std::vector<float>& hit, size_t at, float gain) {
            for (size_t i = 0; i < hit.size() && at + i < length; ++i)
                left[at + i] += gain * hit[i];
        };
        for (size_t beat = 0; beat < 8; ++beat)
        {
            for (size_t i = 0; i < 4800; ++i)
                left[beat * beatLength + i] += 0.8f * std::sin (0.0065f * i) * std::exp (-static_cast<float> (i) / 2400.0f);
            add (tick, beat * beatLength + beatLength / 2, 0.5f);
            add (click, beat * beatLength + beatLength / 4 * 3, 0.4f);
        }
        add (tone, 7 * beatLength + beatLength / 4, 0.6f);
        right = left;
        for (size_t i = 0; i + 7 < length; ++i)
            right[i] = 0.8f * left[i] + 0.2f * left[i + 7];
    }
};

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

void runChain (benchmark::State& state, const drv::Params& params)
{
    flushDenormals();
    const int block = static_cast<int> (state.range (0));
    static const Loop loop;
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (rate);

    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
    const size_t length = loop.left.size();
    size_t position = 0;
    double beat = 0.0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            left[static_cast<size_t> (i)] = loop.left[position];
            right[static_cast<size_t> (i)] = loop.right[position];
            position = (position + 1) % length;
        }
        engine->process (params, bpm, beat, true, left.data(), right.data(), block);
        beat += bpm / 60.0 * block / rate;
        frames += block;
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed (frames);
    state.counters["xRealtime"] = benchmark::Counter (static_cast<double> (frames) / rate, benchmark::Counter::kIsRate);
}

void chainDefault (benchmark::State& state) { runChain (state, drv::Params()); }
void chainAllOn (benchmark::State& state) { runChain (state, allFamiliesOn()); }
} // namespace

BENCHMARK (chainDefault)->Arg (512)->Arg (64)->MinTime (2.0);
BENCHMARK (chainAllOn)->Arg (512)->Arg (64)->MinTime (2.0);
BENCHMARK_MAIN();
