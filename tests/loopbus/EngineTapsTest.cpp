// The engine's taps: every final output frame reaches the GULD recorder, and
// the loop bus once the dial is past one half, scaled by the send.

#include "dsp/Engine.h"
#include "loopbus/LoopBusWriter.h"
#include "loopbus/MemoryRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace ring = drv::ring;

// An engine with its recorder prepared and an in-memory ring attached as its loop bus; run feeds
// it two tones and keeps every processed block in outL and outR.
struct TappedEngine
{
    static constexpr int block = 512;

    drv::Engine engine;
    // Only an observer: the ring itself is owned by the loop bus after attach, and this pointer
    // stays valid as long as the engine does.
    testing_ring::MemoryRing* bus = nullptr;
    std::vector<float> outL, outR;
    uint64_t frames = 0;

    TappedEngine()
    {
        engine.prepare (48000.0, drv::simd::best());
        engine.recorder.prepare (48000.0, 0);
        auto mem = std::make_unique<testing_ring::MemoryRing>();
        bus = mem.get();
        engine.loopBus.attach (std::move (mem));
        engine.loopBus.prepare (48000.0);
    }

    void run (const drv::Params& params, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // The engine writes its output over these arrays, so they are copied out after each
            // call.
            float l[block], r[block];
            for (int i = 0; i < block; ++i)
            {
                const double t = static_cast<double> (frames + static_cast<uint64_t> (i)) / 48000.0;
                l[i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 300.0 * t));
                r[i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 450.0 * t));
            }
            // frames / 24000 is the time in seconds times two, which matches the 120 beats a
            // minute passed alongside.
            engine.process (params, 120.0, static_cast<double> (frames) / 24000.0, true, l, r, block);
            outL.insert (outL.end(), l, l + block);
            outR.insert (outR.end(), r, r + block);
            frames += block;
        }
    }
};

TEST (EngineTaps, LoopBusSilentUpToHalfDialThenAtSendLevel)
{
    TappedEngine t;
    drv::Params params;
    params.slinga = 1.0f;
    params.loopChannel = 2;
    // Dial values up to and including one half must leave the bus inactive, with no frame and no
    // heartbeat in any of the four slots.
    for (float dravel : { 0.0f, 0.3f, 0.5f })
    {
        params.dravel = dravel;
        t.run (params, 2);
        EXPECT_FALSE (t.engine.lastView().loopBusActive) << dravel;
    }
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ (ring::framesWritten (t.bus->slot (c)), 0u);
        EXPECT_EQ (ring::heartbeatMs (t.bus->slot (c)), 0);
    }

    params.dravel = 1.0f;
    // At send 0.5 each bus entry must be exactly half the output frame; halving a float is exact,
    // so equality can be asserted.
    params.slinga = 0.5f;
    const uint64_t before = t.frames;
    // The heartbeat must fall between the wall-clock times read just before and just after the
    // run.
    const int64_t startMs = drv::LoopBusWriter::wallClockMs();
    t.run (params, 12);
    const int64_t endMs = drv::LoopBusWriter::wallClockMs();

    const uint8_t* slot = t.bus->slot (2);
    ASSERT_EQ (ring::framesWritten (slot), t.frames - before);
    EXPECT_GE (ring::heartbeatMs (slot), startMs);
    EXPECT_LE (ring::heartbeatMs (slot), endMs);
    EXPECT_TRUE (t.engine.lastView().loopBusActive);

    float loudest = 0.0f;
    // Bus entry k is output frame before + k: the slot starts counting at the first frame it was
    // sent.
    for (uint64_t k = 0; k < t.frames - before; ++k)
    {
        const float* pair = ring::entry (slot, k);
        ASSERT_EQ (pair[0], 0.5f * t.outL[before + k]) << k;
        ASSERT_EQ (pair[1], 0.5f * t.outR[before + k]) << k;
        loudest = std::max (loudest, std::abs (pair[0]));
    }
    // The exact matches must have covered real signal, not silence.
    EXPECT_GT (loudest, 0.05f);
}

// Default parameters: the recorder must hold every output frame in its quantised form, and both
// bpm fields must carry the tempo passed to process.
TEST (EngineTaps, RecorderHoldsEveryOutputFrame)
{
    TappedEngine t;
    drv::Params params;
    t.run (params, 10);
    const auto& rec = t.engine.recorder;
    ASSERT_EQ (rec.written.load(), t.frames);
    for (uint64_t f = 0; f < t.frames; ++f)
    {
        ASSERT_EQ (rec.audio[2 * f], trb::GuldRecorder::quantise (t.outL[f])) << f;
        ASSERT_EQ (rec.audio[2 * f + 1], trb::GuldRecorder::quantise (t.outR[f])) << f;
    }
    EXPECT_EQ (t.engine.bpm.load(), 120.0);
    EXPECT_EQ (rec.bpm.load(), 120.0);
}
} // namespace
