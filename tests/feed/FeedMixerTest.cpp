/*
 * Tests FeedMixer::process, which mixes loops from a FeedList into the host buffer, locked to the
 * host's bar position, and moves between loops through crossfading transitions that start on an
 * automatic interval or when the atomic request flag is set. MixerRun owns a mixer, its settings,
 * the request flag and a beat position that it advances after each block as a host would. runTo
 * repeats whole blocks, and TransitionLog turns the mixer's published next index into the bars
 * where transitions begin and end. Tests read the mixer's atomics (current and next index,
 * progress, bars to the next change) and the output samples.
 */
#include "feed/FeedMixer.h"

#include "feed/FeedTestLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace feedtest;

namespace
{
// At 120 BPM a bar is 2 s.
constexpr double bpm = 120.0;
// 120 BPM at 48 kHz: one bar is 96 000 samples, 200 blocks of 480, so every
// bar line falls on a block start. Tests of the bar logic alone run at a tenth
// of the rate, with the same 200 blocks per bar.
constexpr double fullRate = 48000.0;
// At this rate a bar is 9600 samples and a block is 48.
constexpr double barLogicRate = 4800.0;
constexpr int samplesPerBar = 96000;

// Values for settings.changeChoice; with changeOff a loop changes only on request.
enum Change
{
    every16 = 0,
    every32 = 1,
    every64 = 2,
    changeOff = 3
};

struct MixerRun
{
    explicit MixerRun (double sampleRate = fullRate) : rate (sampleRate)
    {
        mixer.prepare (rate);
        settings.amount = 1.0f;
    }

    const double rate;
    // rate is declared above this member and so is set first: a block is 1/200 of a 2 s bar, 480
    // samples at 48 kHz.
    const int block = (int) (rate * 2.0 / 200.0);
    drv::FeedMixer mixer;
    std::atomic<bool> next { false };
    drv::FeedSettings settings;
    double beat = 0.0;
    bool playing = true;
    std::vector<float> left, right;

    double bar() const { return beat / 4.0; }

    void process (const drv::FeedList* list, int n = 0, float input = 0.0f, bool stereo = true)
    {
        n = n > 0 ? n : block;
        // Both buffers start at `input`, so the tests can see what the mixer adds to the signal or
        // leaves alone.
        left.assign ((size_t) n, input);
        right.assign ((size_t) n, input);
        // For one channel a null right pointer is passed.
        mixer.process (list, next, settings, { bpm, beat, playing }, left.data(), stereo ? right.data() : nullptr, n);
        // 120 × 480 / 60 / 48 000 = 0.02 beats per block, which is 1/200 of a bar.
        beat += bpm * n / 60.0 / rate;
    }

    // Runs whole blocks until the given bar; onBlock sees the state after each.
    void runTo (const drv::FeedList* list, double endBar, const std::function<void()>& onBlock = {})
    {
        // The tolerance stops accumulated rounding from running one block past a bar line.
        while (bar() < endBar - 1e-9)
        {
            process (list);
            if (onBlock)
                onBlock();
        }
    }

    int32_t current() const { return mixer.feedCurrent.load(); }
    int32_t nextIndex() const { return mixer.feedNext.load(); }
};

// Bars at which a transition was running at the start of a block, as the
// first bar of each run of them.
struct TransitionLog
{
    std::vector<int> starts, ends;
    bool inTransition = false;

    // After each block of a run: the block started one block's worth earlier.
    void observe (const MixerRun& run) { observeAt (run, run.bar() - 1.0 / 200.0); }

    void observeAt (const MixerRun& run, double blockStartBar)
    {
        // A transition is running while the next index is 0 or above.
        const bool now = run.nextIndex() >= 0;
        if (now && ! inTransition)
            starts.push_back ((int) std::floor (blockStartBar + 1e-9));
        if (! now && inTransition)
            ends.push_back ((int) std::floor (blockStartBar + 1e-9));
        inTransition = now;
    }
};
} // namespace

TEST (FeedMixer, IdleCasesLeaveTheBufferUntouched)
{
    const auto loops = listOf ({ constantLoop (0.9f, 0.9f), constantLoop (-0.9f, -0.9f) });
    const drv::FeedList empty;
    struct Case
    {
        const char* what;
        const drv::FeedList* list;
        float amount;
    };
    for (const Case& c : { Case { "no list", nullptr, 1.0f }, Case { "empty list", &empty, 1.0f },
                           Case { "matning 0", loops.get(), 0.0f }, Case { "matning at threshold", loops.get(), 0.0001f },
                           Case { "matning NaN", loops.get(), std::nanf ("") } })
    {
        SCOPED_TRACE (c.what);
        MixerRun run;
        // Something plays first, so that the reset of current to -1 can be seen.
        run.process (loops.get()); // something played before
        ASSERT_GE (run.current(), 0);
        run.settings.amount = c.amount;
        // Each idle case must reset both indices and leave the 0.25 input exactly as it was.
        run.process (c.list, run.block, 0.25f);
        EXPECT_EQ (run.current(), -1);
        EXPECT_EQ (run.nextIndex(), -1);
        for (int i = 0; i < run.block; ++i)
        {
            ASSERT_EQ (run.left[(size_t) i], 0.25f);
            ASSERT_EQ (run.right[(size_t) i], 0.25f);
        }
    }
}

TEST (FeedMixer, OneLoopPlaysForeverAndRequestsAreConsumed)
{
    const auto list = listOf ({ constantLoop (0.5f, -0.5f) });
    MixerRun run (barLogicRate);
    run.settings.changeChoice = every16;
    // With a single loop, requests made during every fifth bar never start a transition and the
    // output stays the loop's constant.
    run.runTo (list.get(), 100, [&] {
        if ((int) run.bar() % 5 == 0)
            run.next = true;
        ASSERT_EQ (run.current(), 0);
        ASSERT_EQ (run.nextIndex(), -1);
        ASSERT_FLOAT_EQ (run.left.back(), 0.5f);
        ASSERT_FLOAT_EQ (run.right.back(), -0.5f);
    });
    run.runTo (list.get(), 102);
    // The last request, made at bar 100, must have been cleared within the next two bars.
    EXPECT_FALSE (run.next.load());
}

TEST (FeedMixer, AutomaticChangesEndOnMultiplesOfTheInterval)
{
    struct Case
    {
        int change, transition;
        std::vector<int> starts, ends;
    };
    // "16 TAKTER" with an "16 TAKTER" transition is cut to 8 bars; 32 with 8
    // runs over bars 24 … 31.
    for (const Case& c : { Case { every16, 2, { 8, 24, 40, 56 }, { 16, 32, 48, 64 } },
                           Case { every32, 1, { 24, 56 }, { 32, 64 } }, Case { every64, 0, { 60 }, { 64 } } })
    {
        SCOPED_TRACE (c.change);
        const auto list = listOf ({ constantLoop (0.1f, 0.1f), constantLoop (0.2f, 0.2f), constantLoop (0.3f, 0.3f) });
        MixerRun run (barLogicRate);
        run.settings.changeChoice = c.change;
        run.settings.transitionChoice = c.transition;
        TransitionLog log;
        int changes = 0;
        int32_t playing = -1;
        run.runTo (list.get(), 70, [&] {
            log.observe (run);
            // From the first loop on, each change of the current index counts once, and must match
            // the number of transitions.
            changes += playing >= 0 && run.current() != playing ? 1 : 0;
            playing = run.current();
        });
        EXPECT_EQ (log.starts, c.starts);
        EXPECT_EQ (log.ends, c.ends);
        EXPECT_EQ (changes, (int) c.ends.size()) << "every transition ends on another loop";
    }
}

TEST (FeedMixer, ChangeOffWaitsForARequestAndUsesTheFullTransition)
{
    // Loops that are pure bass (DC): the output shows whose bass is playing.
    const auto list = listOf ({ constantLoop (1.0f, 1.0f), constantLoop (-1.0f, -1.0f) });
    MixerRun run (barLogicRate);
    run.settings.changeChoice = changeOff;
    // The request made at bar 10.5 starts the transition at bar 11, and it runs 16 bars, to bar
    // 27.
    run.settings.transitionChoice = 2; // 16 bars, not cut without an interval
    TransitionLog log;
    run.runTo (list.get(), 10.5, [&] { log.observe (run); });
    EXPECT_TRUE (log.starts.empty());
    // Without an interval there is no change to count towards, so bars-to-change reads 0.
    EXPECT_EQ (run.mixer.feedBarsToChange.load(), 0.0f);

    const int32_t first = run.current();
    const float firstLevel = first == 0 ? 1.0f : -1.0f;
    run.next = true;
    std::vector<float> midBarLevel (40, 0.0f);
    run.runTo (list.get(), 40, [&] {
        const double start = run.bar() - 1.0 / 200.0;
        log.observe (run);
        const int whole = (int) std::floor (start + 1e-9);
        // The left sample at each half-bar block start shows which loop's bass is playing in that
        // bar.
        if (std::abs (start - whole - 0.5) < 1e-9)
            midBarLevel[(size_t) whole] = run.left.front();
        if (std::abs (start - 15.0) < 1e-9)
        {
            // At bar 15, 4 of the 16 bars have passed (progress 0.25) and 12 remain.
            EXPECT_NEAR (run.mixer.feedProgress.load(), 0.25f, 1e-6f);
            EXPECT_NEAR (run.mixer.feedBarsToChange.load(), 12.0f, 1e-6f);
        }
    });

    ASSERT_EQ (log.starts, std::vector<int> ({ 11 }));
    ASSERT_EQ (log.ends, std::vector<int> ({ 27 }));
    // The bass swaps at the midpoint, bar 19 = 11 + 8: the old level up to bar 18, the new one
    // from then on.
    for (int b = 11; b < 19; ++b)
        EXPECT_NEAR (midBarLevel[(size_t) b], firstLevel, 1e-3f) << "bass of the old loop in bar " << b;
    for (int b = 19; b < 40; ++b)
        EXPECT_NEAR (midBarLevel[(size_t) b], -firstLevel, 1e-3f) << "bass of the new loop in bar " << b;
    EXPECT_EQ (run.current(), 1 - first);
}

TEST (FeedMixer, TrebleFadesWithEqualPower)
{
    // One bar at 120 BPM and 48 kHz is 96 000 samples: 6000 cycles are 3 kHz,
    // far above the crossover, so only the treble fade acts on it.
    const auto list = listOf ({ sineLoop (samplesPerBar, 6000, 1.0f), constantLoop (0.0f, 0.0f) });
    MixerRun run;
    run.settings.changeChoice = changeOff;
    run.settings.transitionChoice = 1; // 8 bars
    run.runTo (list.get(), 0.5);
    const bool sineFirst = run.current() == 0;
    run.next = true;
    run.runTo (list.get(), 1.5);
    ASSERT_GE (run.nextIndex(), 0) << "the transition starts at bar 1";

    auto peakAt = [&] (double progress) {
        // The transition starts at bar 1 and lasts 8 bars, so progress p falls at bar 1 + 8p.
        run.runTo (list.get(), 1.0 + 8.0 * progress);
        // 3 kHz at 48 kHz is 16 samples per cycle, so 64 samples cover four cycles.
        run.process (list.get(), 64);
        float peak = 0.0f;
        for (float x : run.left)
            peak = std::max (peak, std::abs (x));
        return peak;
    };
    const double quarter = peakAt (0.25), half = peakAt (0.5);
    // At a quarter the sine loop's gain is cos(π/8) ≈ 0.924 if it is fading out, sin(π/8) ≈ 0.383
    // if it is fading in; at half it is √0.5 ≈ 0.707.
    EXPECT_NEAR (quarter, sineFirst ? std::cos (M_PI / 8) : std::sin (M_PI / 8), 0.01);
    EXPECT_NEAR (half, std::sqrt (0.5), 0.01);
}

TEST (FeedMixer, LoopsAreLockedToTheHostBars)
{
    // A 2-bar loop of 1000 samples spans 8 beats = 192 000 output samples at
    // 120 BPM and 48 kHz, whatever its own length.
    const auto list = listOf ({ rampLoop (1000, 2) });
    MixerRun run;
    run.process (list.get(), 2 * 192000);
    struct Probe
    {
        int sample;
        float expected;
    };
    // An output sample s reads loop position s × 1000 / 192 000: 96 000 gives 500, 192 gives 1, 96
    // 096 gives 500.5 and 288 000 wraps to 500; the right channel is the negative ramp.
    for (const Probe& p : { Probe { 0, 0.0f }, Probe { 96000, 500.0f }, Probe { 192, 1.0f }, Probe { 192000, 0.0f },
                            Probe { 288000, 500.0f }, Probe { 96096, 500.5f } })
    {
        EXPECT_NEAR (run.left[(size_t) p.sample], p.expected, 1e-3f) << p.sample;
        EXPECT_NEAR (run.right[(size_t) p.sample], -p.expected, 1e-3f) << p.sample;
    }
    // The last sample before the wrap interpolates toward the first one.
    EXPECT_NEAR (run.left[191999], 999.0f * (1.0f - 0.994792f), 0.01f);
}

TEST (FeedMixer, NegativePositionsWrapAndNeverTriggerChanges)
{
    const auto ramp = listOf ({ rampLoop (1000, 2) });
    MixerRun run;
    // Beat -2 wraps to beat 6 of 8, three quarters of the ramp: 750.
    run.beat = -2.0; // three quarters into the 8-beat loop
    run.process (ramp.get(), 1);
    EXPECT_NEAR (run.left[0], 750.0f, 1e-3f);

    const auto list = listOf ({ constantLoop (0.1f, 0.1f), constantLoop (0.2f, 0.2f) });
    MixerRun preRoll (barLogicRate);
    preRoll.settings.changeChoice = every16;
    // Bar -40: changes wait for a positive bar, so the first transition starts at bar 8, as it
    // would from bar 0.
    preRoll.beat = -4.0 * 40;
    TransitionLog log;
    preRoll.runTo (list.get(), 20, [&] { log.observe (preRoll); });
    EXPECT_EQ (log.starts, std::vector<int> ({ 8 }));
}

TEST (FeedMixer, StoppedTransportMixesNothingButKeepsTheBarLogic)
{
    const auto list = listOf ({ constantLoop (0.7f, 0.7f), constantLoop (-0.7f, -0.7f) });
    MixerRun run (barLogicRate);
    run.playing = false;
    run.settings.changeChoice = changeOff;
    run.runTo (list.get(), 2.5);
    run.next = true;
    run.runTo (list.get(), 3.5, [&] {
        for (float x : run.left)
            ASSERT_EQ (x, 0.0f);
    });
    // The request made at bar 2.5 is taken at bar 3 even though the transport is stopped.
    EXPECT_GE (run.nextIndex(), 0) << "the request was served at the bar line";
}

TEST (FeedMixer, OneChannelGetsAMonoBlend)
{
    const auto list = listOf ({ constantLoop (1.0f, 0.5f) });
    MixerRun run;
    run.settings.amount = 0.5f;
    run.process (list.get(), run.block, 0.2f, false);
    for (float x : run.left)
        ASSERT_NEAR (x, 0.75f * 0.5f + 0.2f * 0.5f, 1e-6f);
}

TEST (FeedMixer, ANewShorterListRestartsWithoutTheOldTransition)
{
    const auto four = listOf ({ constantLoop (0.1f, 0.1f, 1, { 0.0f, 0.0f, 0.0f }),
                                constantLoop (0.2f, 0.2f, 1, { 0.1f, 0.0f, 0.0f }),
                                constantLoop (0.3f, 0.3f, 1, { 0.2f, 0.0f, 0.0f }),
                                constantLoop (0.4f, 0.4f, 1, { 0.3f, 0.0f, 0.0f }) });
    const auto one = listOf ({ constantLoop (-0.5f, -0.5f) });
    MixerRun run (barLogicRate);
    run.settings.changeChoice = changeOff;
    // Requests repeat, at most 20 times, until a transition targets an index of 1 or more, which
    // the one-loop list does not have.
    for (int attempt = 0; attempt < 20 && run.nextIndex() < 1; ++attempt)
    {
        // Keep asking until the transition goes to an index the short list lacks.
        run.runTo (four.get(), run.bar() + 0.5);
        run.next = true;
        run.runTo (four.get(), std::floor (run.bar()) + 1.5);
    }
    ASSERT_GE (run.nextIndex(), 1);

    // The new list restarts at index 0 with no transition left over, and plays its own -0.5.
    run.runTo (one.get(), run.bar() + 12, [&] {
        ASSERT_EQ (run.current(), 0);
        ASSERT_EQ (run.nextIndex(), -1);
        ASSERT_FLOAT_EQ (run.left.back(), -0.5f);
    });
}

// Counted to the bar where the next transition starts (8 bars before each
// multiple of the interval here), never to one that has already passed.
TEST (FeedMixer, BarsToChangeCountsToTheNextTransitionAndIsNeverNegative)
{
    const auto list = listOf ({ constantLoop (0.1f, 0.1f), constantLoop (0.2f, 0.2f) });
    struct Case
    {
        int change;
        double startBeat;
        float expected;
    };
    // Traced for every16 from beat 40 (bar 10): the start at bar 8 has passed, so the count runs
    // to bar 24, giving 14. Beat 22 (bar 5.5) gives 2.5 to bar 8. every32 from bar -1.5 gives 25.5
    // to bar 24. every64 from bar 256 gives 56 to bar 312. changeOff gives 0.
    for (const Case& c : { Case { every16, 40.0, 14.0f }, Case { every16, 22.0, 2.5f }, Case { every32, -6.0, 25.5f },
                           Case { every64, 256.0 * 4, 56.0f }, Case { changeOff, 40.0, 0.0f } })
    {
        MixerRun run;
        run.settings.changeChoice = c.change;
        run.beat = c.startBeat;
        run.process (list.get(), 1);
        EXPECT_FLOAT_EQ (run.mixer.feedBarsToChange.load(), c.expected) << c.change << " at beat " << c.startBeat;
    }
}

TEST (FeedMixer, AnUnusableClockMixesNothing)
{
    const auto list = listOf ({ constantLoop (0.9f, 0.9f) });
    struct Case
    {
        const char* what;
        double beat, bpm, sampleRate;
    };
    for (const Case& c : { Case { "NaN position", std::nan (""), 120.0, fullRate },
                           Case { "infinite tempo", 0.0, INFINITY, fullRate },
                           Case { "position beyond whole bars", 1.0e13, 120.0, fullRate },
                           Case { "no sample rate", 0.0, 120.0, 0.0 } })
    {
        SCOPED_TRACE (c.what);
        // A sample rate of 0 also gives a block size of 0; only the direct call of 64 samples
        // below is made.
        MixerRun run (c.sampleRate);
        run.beat = c.beat;
        run.left.assign (64, 0.3f);
        run.right.assign (64, 0.3f);
        // The clock is passed directly, so the tempo of each case reaches the mixer.
        run.mixer.process (list.get(), run.next, run.settings, { c.bpm, c.beat, true }, run.left.data(),
                           run.right.data(), 64);
        // Each unusable clock must leave no loop current and the 0.3 input untouched.
        EXPECT_EQ (run.current(), -1);
        for (float x : run.left)
            ASSERT_EQ (x, 0.3f);
    }
}
