#pragma once
// The engine fed the benchmark loop (or silence) block after block at 48 kHz,
// as a host feeds it, with denormals flushed as the processor flushes them.
// Shared by the engine benchmark and the profiling driver.

#include "dsp/Engine.h"
#include "HitLoop.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cstdint>
#include <memory>
#include <vector>

namespace benchrun
{
constexpr double rate = 48000.0;
constexpr double bpm = 124.0;

// DRAVEL 1 with every family fully on.
inline drv::Params allFamiliesOn()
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

// The same, with the echo's feedback where it dies away: at 0.9 the throws
// ring on by themselves for as long as the transport runs, so silence would
// never come.
inline drv::Params allFamiliesOnDecaying()
{
    drv::Params p = allFamiliesOn();
    p.aterkoppling = 0.55f;
    return p;
}

inline void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

struct Runner
{
    const int block;
    const drv::Params params;
    bool silent;
    bool playing = true;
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
        engine->prepare (rate, drv::simd::best());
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
        engine->process (params, bpm, beat, playing, left.data(), right.data(), block);
        beat += bpm / 60.0 * block / rate;
        frames += block;
    }

    void runFor (double seconds)
    {
        while (frames < static_cast<int64_t> (seconds * rate))
            step();
    }

    // The loop for four seconds, then silence with the transport stopped
    // (a playing transport keeps adding ghost notes) until every tail has
    // died away: the echo has fallen below the residue of its states (a
    // minute) and the room has given up (after six seconds of silence).
    void untilTailsDie()
    {
        runFor (4.0);
        silent = true;
        playing = false;
        runFor (94.0);
    }
};
} // namespace benchrun
