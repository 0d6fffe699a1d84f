// Stages rest on silence: once nothing but exact zeros comes in and their
// states and lines hold nothing else, they skip the arithmetic. A rest must
// give exactly what the full step gives, and must actually be taken.
#include "dsp/BreathFilter.h"
#include "dsp/Engine.h"
#include "dsp/OutputStage.h"
#include "dsp/RealCorpus.h"
#include "dsp/Tape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double beatsPerSample = 124.0 / 60.0 / rate;

// Noise, then a long silence, then noise again: the stage must come out of
// its rest exactly where the full step would be.
struct BurstSilenceBurst
{
    int quietFrom, quietTo, length;
    std::mt19937 random { 5 };
    std::uniform_real_distribution<float> noise { -0.7f, 0.7f };

    float next (int i) { return i >= quietFrom && i < quietTo ? 0.0f : noise (random); }
};

// The engine settles residues once per block; both forms here get the same.
constexpr int block = 512;

TEST (SilentRest, TapeRestsAndResumesExactlyAsTheFullStep)
{
    drv::Tape shortcut, plain;
    plain.restWhenSilent = false;
    for (auto* t : { &shortcut, &plain })
    {
        t->prepare (rate, 480, drv::simd::best());
        t->set ({ 1.0f, 1.0f, 1.0f, 1.0f });
    }
    BurstSilenceBurst input { 3000, 300000, 420000 };
    int rested = 0;
    for (int i = 0; i < input.length; ++i)
    {
        const float l = input.next (i), r = input.next (i);
        rested += l == 0.0f && r == 0.0f && shortcut.resting() ? 1 : 0;
        float aL = l, aR = r, bL = l, bR = r;
        const double beat = 0.37 + i * beatsPerSample;
        shortcut.step (aL, aR, beat);
        plain.step (bL, bR, beat);
        ASSERT_EQ (aL, bL) << i;
        ASSERT_EQ (aR, bR) << i;
    }
    EXPECT_GT (rested, 250000);
}

TEST (SilentRest, BreathFilterRestsAndResumesWithTheCoefficientsOfTheFullStep)
{
    drv::BreathFilter shortcut, plain;
    plain.restWhenSilent = false;
    for (auto* f : { &shortcut, &plain })
    {
        f->prepare (rate, drv::simd::best());
        f->set ({ 1.0f, 2 });
    }
    // The silence ends between two refreshes, so the first samples after it
    // are filtered with the coefficients of a refresh made during the rest.
    BurstSilenceBurst input { 4000, 200007, 260000 };
    int rested = 0;
    for (int i = 0; i < input.length; ++i)
    {
        const float l = input.next (i), r = input.next (i);
        const bool zeroStates = shortcut.low.resting() && shortcut.high.resting();
        rested += l == 0.0f && zeroStates ? 1 : 0;
        float aL = l, aR = r, bL = l, bR = r;
        const double beat = 1.1 + i * beatsPerSample;
        shortcut.step (aL, aR, beat);
        plain.step (bL, bR, beat);
        ASSERT_EQ (aL, bL) << i;
        ASSERT_EQ (aR, bR) << i;
        if (i % block == block - 1)
        {
            shortcut.settle();
            plain.settle();
        }
    }
    EXPECT_GT (rested, 150000);
}

TEST (SilentRest, OutputStageRestsAndResumesExactlyAsTheFullStep)
{
    drv::OutputStage shortcut, plain;
    plain.restWhenSilent = false;
    for (auto* o : { &shortcut, &plain })
    {
        o->prepare (rate, drv::simd::best());
        o->set ({ 0.8f, 2.0f });
    }
    // Loud enough that the limiter pulls the gain down before the silence,
    // and the gain still creeping back when it ends.
    BurstSilenceBurst input { 6000, 250000, 270000 };
    int rested = 0;
    for (int i = 0; i < input.length; ++i)
    {
        drv::OutputSources in;
        in.dryL = input.next (i);
        in.dryR = input.next (i);
        in.low = 2.0f * input.next (i);
        in.highL = input.next (i);
        in.highR = input.next (i);
        in.tapL = in.roomR = input.next (i);
        in.tapR = in.roomL = input.next (i);
        const int ringBefore = shortcut.limiter.ringIndex;
        float aL, aR, bL, bR;
        shortcut.step (in, aL, aR);
        plain.step (in, bL, bR);
        rested += shortcut.limiter.ringIndex == ringBefore ? 1 : 0;
        ASSERT_EQ (aL, bL) << i;
        ASSERT_EQ (aR, bR) << i;
        ASSERT_EQ (shortcut.outputLevel(), plain.outputLevel()) << i;
        if (i % block == block - 1)
        {
            shortcut.settle();
            plain.settle();
        }
    }
    EXPECT_GT (rested, 100000);
}

// Rested in blocks, the tape's modulators land exactly where resting step by
// step leaves them: both walks and the flutter wrap during the silence.
TEST (SilentRest, TapeRestsWholeBlocksExactlyAsStepByStep)
{
    drv::Tape blocks, steps;
    for (auto* t : { &blocks, &steps })
    {
        t->prepare (rate, 480, drv::simd::best());
        t->set ({ 1.0f, 1.0f, 1.0f, 1.0f });
    }
    BurstSilenceBurst input { 3000, 3000 + static_cast<int> (11.0 * rate), static_cast<int> (11.5 * rate) };
    int64_t rested = 0;
    for (int i = 0; i < input.length;)
    {
        const double beat = 0.37 + i * beatsPerSample;
        if (blocks.resting() && i + block <= input.quietTo)
        {
            blocks.rest (block);
            for (int k = 0; k < block; ++k)
            {
                float l = 0.0f, r = 0.0f;
                steps.step (l, r, 0.37 + (i + k) * beatsPerSample);
            }
            i += block;
            rested += block;
            continue;
        }
        const float l = input.next (i), r = input.next (i);
        float aL = l, aR = r, bL = l, bR = r;
        blocks.step (aL, aR, beat);
        steps.step (bL, bR, beat);
        ASSERT_EQ (aL, bL) << i;
        ASSERT_EQ (aR, bR) << i;
        ++i;
    }
    EXPECT_GT (rested, static_cast<int64_t> (10.0 * rate));
    EXPECT_EQ (blocks.flutterPhase, steps.flutterPhase);
    EXPECT_EQ (blocks.wow.target, steps.wow.target);
    EXPECT_EQ (blocks.drift.target, steps.drift.target);
}

// The whole engine on a sampled drum loop with a long silence in the middle:
// with rests and settled residues it must give the plain form's output to
// float precision, before, during and after the silence; and the quiet blocks
// (the whole chain skipped while everything rests) must give exactly what
// the resting stages give sample by sample. The echo feedback is where it
// dies away, so everything can come to rest. Either the transport stops for
// the silence, as in an idle session, or it plays on, with or without ghost
// notes: those stop a bar after the last hit, so the silence stays silent.
TEST (SilentRest, EngineWithShortcutsGivesThePlainFormToFloatPrecision)
{
    const auto& loops = corpus::loops();
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    const corpus::Loop& loop = loops.front();

    struct Case
    {
        bool playsOn;
        float stoka;
    };
    for (const Case c : { Case { false, 1.0f }, Case { true, 0.0f }, Case { true, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << "plays on " << c.playsOn << ", stoka " << c.stoka);
        drv::Params p;
        p.dravel = 1.0f;
        p.mangd = p.band = p.tonhojd = p.tid = p.filter = p.kast = p.rum = p.isbildning = 1.0f;
        p.stoka = c.stoka;
        p.aterkoppling = 0.55f;
        for (auto& on : p.kastBox)
            on = true;

        auto quiet = std::make_unique<drv::Engine>();
        auto stepwise = std::make_unique<drv::Engine>();
        auto plain = std::make_unique<drv::Engine>();
        stepwise->setShortcuts (true, true, false);
        plain->setShortcuts (false, false);
        drv::Engine* engines[] { quiet.get(), stepwise.get(), plain.get() };
        for (auto* e : engines)
            e->prepare (rate, drv::simd::best());

        const auto loopLength = static_cast<int64_t> (loop.left.size());
        const int64_t quietFrom = 4 * loopLength, quietTo = quietFrom + static_cast<int64_t> (90.0 * rate);
        const int64_t total = quietTo + 2 * loopLength;
        std::vector<float> out[3][2];
        for (auto& pair : out)
            for (auto& channel : pair)
                channel.resize (block);
        float worst = 0.0f, loudest = 0.0f, loudestAfter = 0.0f, loudestLateInSilence = 0.0f;
        for (int64_t start = 0; start < total; start += block)
        {
            for (auto& pair : out)
                for (int i = 0; i < block; ++i)
                {
                    const int64_t n = start + i;
                    const bool silence = n >= quietFrom && n < quietTo;
                    const auto k = static_cast<size_t> (n % loopLength);
                    pair[0][i] = silence ? 0.0f : loop.left[k];
                    pair[1][i] = silence ? 0.0f : loop.right[k];
                }
            const bool playing = c.playsOn || start < quietFrom || start >= quietTo;
            const double beat = loop.bpm / 60.0 * static_cast<double> (start) / rate;
            for (int e = 0; e < 3; ++e)
                engines[e]->process (p, loop.bpm, beat, playing, out[e][0].data(), out[e][1].data(), block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    ASSERT_EQ (out[0][ch][i], out[1][ch][i]) << start + i;
                    worst = std::max (worst, std::abs (out[0][ch][i] - out[2][ch][i]));
                    loudest = std::max (loudest, std::abs (out[2][ch][i]));
                    if (start >= quietTo)
                        loudestAfter = std::max (loudestAfter, std::abs (out[2][ch][i]));
                    if (start >= quietTo - static_cast<int64_t> (10.0 * rate) && start + block <= quietTo)
                        loudestLateInSilence = std::max (loudestLateInSilence, std::abs (out[2][ch][i]));
                }
        }
        EXPECT_GT (loudest, 0.1f);
        EXPECT_GT (loudestAfter, 0.1f) << "the loop must come back after the silence";
        EXPECT_LE (worst, 1.0e-6f);
        EXPECT_LT (loudestLateInSilence, 1.0e-6f) << "nothing may sound 80 s into the silence";
        // The echo dies within about a minute, the room six seconds later.
        EXPECT_GT (quiet->quietBlocksTaken(), static_cast<int64_t> (5.0 * rate / block));
        EXPECT_EQ (stepwise->quietBlocksTaken(), 0);
    }
}
} // namespace
