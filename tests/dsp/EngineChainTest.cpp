/*
 * End-to-end tests of drv::Engine. They compare the fixed path of a closed dial sample by sample
 * with a reference built from Crossover objects, pin the 44.1 kHz latency figures, drive random
 * settings and hostile input while checking that the limiter ceiling holds and every sample stays
 * finite, show that non-finite input acts as silence, follow a throw-now request through a kick
 * pattern, and check that prepare clears a poisoned past. render runs a fresh engine over a whole
 * Stereo in blocks and advances the host beat with each block. maxDifference is the common measure
 * and turns any non-finite sample into infinity.
 */
#include "dsp/Crossover.h"
#include "dsp/Engine.h"
#include "dsp/Limiter.h"
#include "dsp/HitSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Every bound check uses the limiter's own ceiling.
constexpr float ceiling = drv::Limiter::ceiling;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the whole signal through a freshly prepared engine in blocks of `block`.
Stereo render (const drv::Params& params, double rate, const Stereo& input, int block = 512,
               double bpm = 120.0, double startBeat = 0.0)
{
    // A new engine for each render, so no history carries from one run into the next.
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (rate, drv::simd::best());
    Stereo out = input;
    const auto total = static_cast<int> (input.left.size());
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        // A block's beat is startBeat + bpm/60 · start/rate. At 120 bpm and 48 kHz, start 24000
        // gives beat 1.
        engine->process (params, bpm, startBeat + bpm / 60.0 * start / rate, true,
                         out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

// A band-limited test signal with content on both sides of 120 Hz.
Stereo testSignal (int length)
{
    Stereo s;
    // A fixed seed makes every call return the same signal, so runs that are compared see
    // identical input.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int i = 0; i < length; ++i)
    {
        const float t = static_cast<float> (i);
        // At 48 kHz, 0.01 rad per sample is about 76 Hz, below the split. 0.2 and 0.07 rad are
        // about 1528 and 535 Hz, above it.
        s.left.push_back (0.3f * std::sin (0.01f * t) + 0.2f * std::sin (0.2f * t) + noise (random));
        s.right.push_back (0.3f * std::sin (0.01f * t) - 0.2f * std::sin (0.07f * t) + noise (random));
    }
    return s;
}

// Reference for the fixed path: the dry pair or the split bands delayed by the
// given amounts, the output crossover's mono low end, then 64 samples of limiter.
Stereo reference (const Stereo& in, double rate, int dryDelay, int lowDelay, int highDelay, bool wet)
{
    // Input and output crossovers for each channel, all split at 120 Hz like the engine's.
    drv::Crossover inL, inR, outL, outR;
    for (auto* x : { &inL, &inR, &outL, &outR })
        x->prepare (120.0f, static_cast<float> (rate));
    const auto length = in.left.size();
    std::vector<float> low (length), lowL (length), lowR (length), highL (length), highR (length);
    for (size_t i = 0; i < length; ++i)
    {
        inL.split (in.left[i], lowL[i], highL[i]);
        inR.split (in.right[i], lowR[i], highR[i]);
        // The wet low band is mono: the average of both channels' lows.
        low[i] = 0.5f * (lowL[i] + lowR[i]);
    }
    // Before its delay has elapsed a signal reads as zero, as an empty delay line would.
    const auto at = [] (const std::vector<float>& v, size_t i, int delay) {
        return i >= static_cast<size_t> (delay) ? v[i - static_cast<size_t> (delay)] : 0.0f;
    };
    Stereo out;
    for (size_t i = 0; i < length; ++i)
    {
        // The dry pair has the phase of the split: its low + high.
        const float yL = wet ? at (low, i, lowDelay) + at (highL, i, highDelay) : at (lowL, i, dryDelay) + at (highL, i, dryDelay);
        const float yR = wet ? at (low, i, lowDelay) + at (highR, i, highDelay) : at (lowR, i, dryDelay) + at (highR, i, dryDelay);
        float lowOutL, highOutL, lowOutR, highOutR;
        outL.split (yL, lowOutL, highOutL);
        outR.split (yR, lowOutR, highOutR);
        const float mono = 0.5f * (lowOutL + lowOutR);
        out.left.push_back (highOutL + mono);
        out.right.push_back (highOutR + mono);
    }
    // Inserting 64 zeros and cutting back to the input length shifts the output 64 samples later
    // and drops the tail. The result then lines up with the engine's output sample for sample.
    out.left.insert (out.left.begin(), 64, 0.0f);
    out.right.insert (out.right.begin(), 64, 0.0f);
    out.left.resize (length);
    out.right.resize (length);
    return out;
}

float maxDifference (const Stereo& a, const Stereo& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        const float d = std::max (std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]));
        // The explicit check is needed because std::max (worst, NaN) keeps worst and would hide a
        // NaN. Infinity makes the caller's EXPECT_LT fail instead.
        if (! std::isfinite (a.left[i] + a.right[i] + b.left[i] + b.right[i]))
            return std::numeric_limits<float>::infinity();
        worst = std::max (worst, d);
    }
    return worst;
}

TEST (EngineChain, ClosedDialPassesTheBandsWithTheirExactDelays)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        drv::Params p;
        p.dravel = 0.0f;
        const auto input = testSignal (static_cast<int> (rate));
        // At 48 kHz these are 1920 and 480 samples, so path = 2398. At 44.1 kHz they are 1764 and
        // 441, so path = 2203.
        const int la = static_cast<int> (std::lround (0.040 * rate));
        const int tc = static_cast<int> (std::lround (0.010 * rate));

        // The reswing and tape lines each delay by their length less one; the
        // low band and the dry pair are matched to that.
        const int path = la + tc - 2;
        p.mix = 1.0f;
        const auto wet = render (p, rate, input);
        EXPECT_LT (maxDifference (wet, reference (input, rate, 0, path, path, true)), 1e-5f) << rate;
        // One sample more on the low band must already differ by over 1e-3, so the match pins the
        // exact delay.
        EXPECT_GT (maxDifference (wet, reference (input, rate, 0, path + 1, path, true)), 1e-3f);

        p.mix = 0.0f;
        const auto dry = render (p, rate, input);
        // Dry output delays both bands by the whole path and must match to 1e-5, and again one
        // extra sample must not.
        EXPECT_LT (maxDifference (dry, reference (input, rate, path, 0, 0, false)), 1e-5f) << rate;
        EXPECT_GT (maxDifference (dry, reference (input, rate, path + 1, 0, 0, false)), 1e-3f);
    }
}

TEST (EngineChain, At44100TheDryPairLeaves2267SamplesLate)
{
    drv::Engine engine;
    engine.prepare (44100.0, drv::simd::best());
    EXPECT_EQ (engine.lookaheadSamples(), 1764);
    EXPECT_EQ (engine.tapeCentreSamples(), 441);
    EXPECT_EQ (engine.maxShiftSamples(), 1412);
    // 1764 + 441 − 2 gives the 2203-sample path. Adding the limiter's 64 gives 2267.
    EXPECT_EQ (engine.latencySamples(), 2267);

    drv::Params p;
    p.dravel = 0.0f;
    p.mix = 0.0f;
    Stereo step;
    step.left.assign (6000, 0.0f);
    for (size_t i = 1000; i < step.left.size(); ++i)
        step.left[i] = 0.5f; // a step, so the mono low end cannot hide where it starts
    step.right = step.left;
    const auto out = render (p, 44100.0, step);
    // The step entering at 1000 must still be absent at 1000 + 2266 and present one sample later.
    EXPECT_EQ (out.left[1000 + 2266], 0.0f);
    EXPECT_GT (out.left[1000 + 2267], 0.4f);
}

// Random inputs that a host may hand over, including broken ones.
float hostileSample (int kind, int i, std::mt19937& random)
{
    std::uniform_real_distribution<float> full (-1.0f, 1.0f);
    switch (kind)
    {
        // Kinds 0 to 5 are silence, full-scale DC, full-range noise, a square wave flipping every
        // 37 samples, noise with 20 NaN samples in every 300, and half-scale noise with an
        // infinity every 500 samples, positive at odd multiples of 500 and negative at multiples
        // of 1000.
        case 0: return 0.0f;
        case 1: return 1.0f; // DC at full scale
        case 2: return full (random);
        case 3: return (i / 37) % 2 ? 1.0f : -1.0f;
        case 4: return i % 300 < 20 ? std::numeric_limits<float>::quiet_NaN() : full (random);
        default: return i % 500 == 0 ? std::numeric_limits<float>::infinity() * (i % 1000 ? 1.0f : -1.0f)
                                     : 0.5f * full (random);
    }
}

drv::Params randomParams (std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    drv::Params p;
    p.dravel = unit (random);
    p.dna = static_cast<int32_t> (random() % 8);
    p.svang = 1.2f * unit (random);
    p.mangd = unit (random);
    p.stoka = unit (random);
    p.kanslighet = unit (random);
    p.band = unit (random);
    p.tonhojd = unit (random);
    p.tid = unit (random);
    p.filter = unit (random);
    // Phrases of 4, 8 or 16 bars.
    p.phraseBars = 4 << (random() % 3);
    p.kast = unit (random);
    p.kasttid = static_cast<int32_t> (random() % 5);
    p.aterkoppling = 0.9f * unit (random);
    p.kastmorker = unit (random);
    for (auto& on : p.kastBox)
        on = random() % 2 == 0;
    p.rum = unit (random);
    p.storlek = unit (random);
    p.rummorker = unit (random);
    p.ackord = static_cast<int32_t> (random() % 5);
    p.tonart = static_cast<int32_t> (random() % 12);
    p.avfrost = random() % 3 == 0;
    p.frostlangd = static_cast<int32_t> (random() % 3);
    p.isbildning = unit (random);
    p.slinga = unit (random);
    p.loopChannel = static_cast<int32_t> (random() % 4);
    p.mix = unit (random);
    // The exponent runs from −24 to +6 dB before conversion to a linear gain.
    p.outGain = std::pow (10.0f, (30.0f * unit (random) - 24.0f) / 20.0f);
    return p;
}

TEST (EngineChain, RandomSettingsAndHostileInputsNeverBreakTheCeilingOrTheNumbers)
{
    // A fixed seed keeps the random settings and inputs the same from run to run.
    std::mt19937 random (2024);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int run = 0; run < 6; ++run)
        {
            auto engine = std::make_unique<drv::Engine>();
            engine->prepare (rate, drv::simd::best());
            // Tempo from 40 to just under 300 bpm, and a starting beat from −1 to 62, so negative
            // beats are covered too.
            const double bpm = 40.0 + 260.0 * (random() % 1000) / 1000.0;
            double beat = -1.0 + (random() % 64);
            std::vector<float> left (4096), right (4096);
            for (int block = 0; block < 40; ++block)
            {
                auto p = randomParams (random);
                if (block == 0)
                    p.dravel = 1.0f; // every family audible at least once
                const int kind = static_cast<int> (random() % 6);
                // Block lengths run from 1 to 4096, which fits the 4096-sample buffers.
                const int n = 1 + static_cast<int> (random() % 4096);
                for (int i = 0; i < n; ++i)
                {
                    left[static_cast<size_t> (i)] = hostileSample (kind, i, random);
                    // The right channel uses another kind and an offset index, so the two channels
                    // usually differ.
                    right[static_cast<size_t> (i)] = hostileSample ((kind + block) % 6, i + 11, random);
                }
                if (random() % 4 == 0)
                    engine->requestThrowNow();
                engine->process (p, bpm, beat, true, left.data(), right.data(), n);
                // The beat advances by exactly the block just played, so the clock stays
                // continuous through irregular block sizes.
                beat += bpm / 60.0 * n / rate;
                for (int i = 0; i < n; ++i)
                {
                    for (const float v : { left[static_cast<size_t> (i)], right[static_cast<size_t> (i)] })
                    {
                        ASSERT_TRUE (std::isfinite (v)) << rate << " run " << run << " block " << block;
                        ASSERT_LE (std::abs (v), ceiling) << rate << " run " << run << " block " << block;
                    }
                }
            }
            const auto& view = engine->lastView();
            // After forty blocks of abuse the level readings must be finite as well.
            EXPECT_TRUE (std::isfinite (view.outLevel) && std::isfinite (view.inLevel) && std::isfinite (view.freezeLevel));
        }
    }
}

TEST (EngineChain, NonFiniteInputIsSilenceAndPoisonsNothing)
{
    drv::Params p;
    p.dravel = 1.0f;
    p.kast = 1.0f;
    p.rum = 1.0f;
    const double rate = 48000.0;
    auto clean = testSignal (96000);
    auto broken = clean;
    // The clean copy gets exact zeros where the broken copy gets NaN and alternating ±infinity.
    // Bit-identical outputs show that the bad samples become zero before any state sees them.
    for (size_t i = 20000; i < 20300; ++i)
    {
        clean.left[i] = clean.right[i] = 0.0f;
        broken.left[i] = std::numeric_limits<float>::quiet_NaN();
        broken.right[i] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    // Silence in place of the broken samples gives exactly the same output.
    EXPECT_EQ (maxDifference (render (p, rate, clean), render (p, rate, broken)), 0.0f);
}
// Four kicks, one per beat at 120 bpm, then a click on beat 5; the hits'
// thrown flags and the output after the click.
struct ThrowRun
{
    std::vector<drv::HitMark> marks;
    Stereo out;
};

ThrowRun throwRun (bool pressThrowNow)
{
    // At 120 bpm and 48 kHz a beat is 24000 samples, so the buffer holds seven beats.
    const double rate = 48000.0;
    Stereo in;
    in.left.assign (7 * 24000, 0.0f);
    const auto click = hits::click (rate, 2400);
    std::vector<float> thump (click.size());
    for (size_t i = 0; i < thump.size(); ++i)
        thump[i] = static_cast<float> (0.9 * std::sin (hits::twoPi * 50.0 * static_cast<double> (i) / rate) * std::exp (-static_cast<double> (i) / rate / 0.05));
    thump = hits::fadeOut (thump, 960);
    for (int beat = 0; beat < 5; ++beat)
        for (size_t i = 0; i < click.size(); ++i)
            in.left[static_cast<size_t> (beat * 24000 + 2000) + i] = (beat < 4 ? 0.1f * click[i] + thump[i] : click[i]);
    in.right = in.left;

    drv::Params p;
    p.dravel = 0.0f; // no throw by chance, no room
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (rate, drv::simd::best());
    // The request is made before any audio, so the first hits the engine sees follow it.
    if (pressThrowNow)
        engine->requestThrowNow();
    ThrowRun run { {}, in };
    for (size_t start = 0; start < in.left.size(); start += 512)
        engine->process (p, 120.0, static_cast<double> (start) / 24000.0, true, run.out.left.data() + start,
                         run.out.right.data() + start, static_cast<int> (std::min<size_t> (512, in.left.size() - start)));
    const auto& view = engine->lastView();
    // Only the first hitWrite entries of the view are copied into marks.
    for (int i = 0; i < view.hitWrite; ++i)
        run.marks.push_back (view.hits[i]);
    return run;
}

TEST (EngineChain, ThrowNowSkipsKicksAndThrowsTheNextHitIntoTheEcho)
{
    const auto plain = throwRun (false);
    const auto pressed = throwRun (true);
    // Each thump is one onset, and a kick.
    ASSERT_EQ (pressed.marks.size(), 5u);
    for (size_t i = 0; i + 1 < pressed.marks.size(); ++i)
    {
        EXPECT_EQ (pressed.marks[i].kick, 1) << "hit " << i;
        EXPECT_EQ (pressed.marks[i].thrown, 0) << "hit " << i;
    }
    EXPECT_EQ (pressed.marks.back().kick, 0);
    EXPECT_EQ (pressed.marks.back().thrown, 1);
    // 2000 samples after beat 4 is 4 + 2000/24000 ≈ 4.083.
    EXPECT_NEAR (pressed.marks.back().beat, 4.083, 0.01);
    for (const auto& mark : plain.marks)
        EXPECT_EQ (mark.thrown, 0);

    // "1/8 PUNKT": the echo arrives three quarters of a beat after the click
    // leaves the engine, where the unthrown run is nearly silent.
    const size_t clickOut = 4 * 24000 + 2000 + 2400 + 62;
    float echo = 0.0f, quiet = 0.0f;
    // 18000 samples is three quarters of a 24000-sample beat. The window spans 200 samples before
    // that point to 800 after.
    for (size_t i = clickOut + 18000 - 200; i < clickOut + 18000 + 800; ++i)
    {
        echo = std::max (echo, std::abs (pressed.out.left[i]));
        quiet = std::max (quiet, std::abs (plain.out.left[i]));
    }
    EXPECT_GT (echo, 0.05f);
    EXPECT_LT (quiet, 0.01f);
}

} // namespace

// Preparation clears the audio history: whatever a NaN clock left in an
// engine's states, a prepared engine plays finite samples under the ceiling
// again (and the signal through it at all).
TEST (EngineChain, PrepareLeavesNothingOfAPoisonedPast)
{
    drv::Params p;
    p.dravel = 1.0f;
    p.kast = 1.0f;
    p.rum = 1.0f;
    const double rate = 48000.0;
    const auto input = testSignal (48000);

    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (rate, drv::simd::best());
    auto out = input;
    // The same engine is reused. Poisoning puts a NaN beat into the block at 8192 and a NaN tempo
    // into the block at 16384.
    const auto run = [&] (bool poison) {
        out = input;
        for (int start = 0; start < 48000; start += 512)
        {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            const double beat = poison && start == 8192 ? nan : start / 24000.0;
            const double bpm = poison && start == 16384 ? nan : 120.0;
            engine->process (p, bpm, beat, true, out.left.data() + start, out.right.data() + start,
                             std::min (512, 48000 - start));
        }
    };
    run (true);
    // Only a fresh prepare separates the poisoned run from the clean one. The clean run must then
    // be finite, stay under the ceiling and exceed 0.1, which shows the signal still comes
    // through.
    engine->prepare (rate, drv::simd::best());
    run (false);

    float peak = 0.0f;
    bool finite = true;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        finite = finite && std::isfinite (out.left[i]) && std::isfinite (out.right[i]);
        peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
    }
    EXPECT_TRUE (finite);
    EXPECT_LE (peak, ceiling);
    EXPECT_GT (peak, 0.1f);
}
