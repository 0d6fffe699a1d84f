#include "dsp/StepRandom.h"
#include "dsp/Throws.h"
#include "dsp/simd/Isa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

drv::Params throwParams (int kasttid, float aterkoppling)
{
    drv::Params p;
    p.kasttid = kasttid;
    p.aterkoppling = aterkoppling;
    return p;
}

// An impulse thrown at sample 10 of a window opened at 0; the left taps over `length` samples.
std::vector<float> echoOf (const drv::Params& p, int length, std::vector<float>* right = nullptr)
{
    drv::Throws throws;
    throws.prepare (rate, drv::simd::best());
    throws.set (drv::ThrowsSettings::of (p, 120.0, 1.0f));
    throws.open (0);
    std::vector<float> left;
    for (int i = 0; i < length; ++i)
    {
        const float x = i == 10 ? 1.0f : 0.0f;
        float tapL = 0.0f, tapR = 0.0f;
        throws.step (x, x, i, tapL, tapR);
        left.push_back (tapL);
        if (right != nullptr)
            right->push_back (tapR);
    }
    return left;
}

int peakIn (const std::vector<float>& y, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (y[static_cast<size_t> (i)]) > std::abs (y[static_cast<size_t> (best)]))
            best = i;
    return best;
}

TEST (Throws, ThreeSixteenthsAt120BpmDelay18000And12528Samples)
{
    drv::Throws throws;
    throws.prepare (rate, drv::simd::best());
    throws.set (drv::ThrowsSettings::of (throwParams (1, 0.5f), 120.0, 1.0f));
    EXPECT_FLOAT_EQ (throws.delayL, 18000.0f);
    EXPECT_FLOAT_EQ (throws.delayR, 12528.0f);
    EXPECT_EQ (throws.windowLength, 9600);

    // The echo wow moves the read by at most 1 + 28.8 samples either way.
    std::vector<float> right;
    const auto left = echoOf (throwParams (1, 0.0f), 20000, &right);
    EXPECT_NEAR (peakIn (left, 0, 20000), 10 + 18000, 30);
    EXPECT_NEAR (peakIn (right, 0, 20000), 10 + 12528, 30);
    EXPECT_GT (std::abs (left[static_cast<size_t> (peakIn (left, 0, 20000))]), 0.1f);
}

TEST (Throws, FeedbackAboveNinetyPercentActsAsNinety)
{
    EXPECT_EQ (echoOf (throwParams (2, 0.95f), 80000), echoOf (throwParams (2, 0.9f), 80000));
    EXPECT_NE (echoOf (throwParams (2, 0.85f), 80000), echoOf (throwParams (2, 0.9f), 80000));
}

TEST (Throws, WithoutFeedbackTheEchoRepeatsOnce)
{
    const auto once = echoOf (throwParams (2, 0.0f), 80000);
    const auto ringing = echoOf (throwParams (2, 0.9f), 80000);
    // A beat is 24000 samples; the first repeat lands near 24011.
    float firstRepeat = 0.0f, laterOnce = 0.0f, laterRinging = 0.0f;
    for (int i = 0; i < 80000; ++i)
    {
        const float v = std::abs (once[static_cast<size_t> (i)]);
        if (i < 30000)
            firstRepeat = std::max (firstRepeat, v);
        else
        {
            laterOnce = std::max (laterOnce, v);
            laterRinging = std::max (laterRinging, std::abs (ringing[static_cast<size_t> (i)]));
        }
    }
    EXPECT_GT (firstRepeat, 0.1f);
    EXPECT_EQ (laterOnce, 0.0f);
    EXPECT_GT (laterRinging, 0.01f);
}

TEST (Throws, SelfOscillationStaysBounded)
{
    drv::Throws throws;
    throws.prepare (rate, drv::simd::best());
    drv::Params p = throwParams (4, 0.9f);
    p.kastmorker = 0.0f;
    throws.set (drv::ThrowsSettings::of (p, 300.0, 1.0f));
    throws.open (0);
    float peak = 0.0f;
    for (int i = 0; i < 10 * 48000; ++i)
    {
        const float x = i < 9000 ? (i % 2 ? 1.0f : -1.0f) * 0.9f + std::sin (0.05f * i) : 0.0f;
        float tapL, tapR;
        throws.step (x, x, i, tapL, tapR);
        if (i > 12000)
            peak = std::max ({ peak, std::abs (tapL), std::abs (tapR) });
    }
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 1.5f);
}

TEST (Throws, KickHitsNeverOpenTheGateAndLeaveTheThrowNowFlagSet)
{
    drv::Params p;
    p.kast = 1.0f;
    for (auto& on : p.kastBox)
        on = true;
    std::atomic<bool> throwNow { true };
    drv::Throws throws;
    throws.set (drv::ThrowsSettings::of (p, 120.0, 1.0f));
    // Last beat of bar 15 is certain for a non-kick hit.
    const int64_t certain = 15 * 16 + 12;
    EXPECT_FALSE (throws.decide ({ certain, 2, true }, throwNow));
    EXPECT_TRUE (throwNow.load());

    // A hit that qualifies by chance leaves the flag for the next one.
    EXPECT_TRUE (throws.decide ({ certain, 2, false }, throwNow));
    EXPECT_TRUE (throwNow.load());

    // A hit whose box is off consumes it, whatever its box.
    p.kastBox[0] = false;
    throws.set (drv::ThrowsSettings::of (p, 120.0, 1.0f));
    EXPECT_TRUE (throws.decide ({ certain, 0, false }, throwNow));
    EXPECT_FALSE (throwNow.load());
    EXPECT_FALSE (throws.decide ({ certain, 0, false }, throwNow));
}

TEST (Throws, ChanceGrowsTowardTheLastBeatOfThePhrase)
{
    const struct
    {
        int64_t step;
        float weight;
    } cases[] {
        { 0, 0.15f },            // first beat
        { 11, 0.15f },           // third beat
        { 12, 0.3f },            // last beat of bar 0
        { 3 * 16 + 13, 0.6f },   // bar 3
        { 7 * 16 + 14, 0.8f },   // bar 7
        { 15 * 16 + 15, 1.0f },  // bar 15
        { 31 * 16 + 12, 1.0f },  // bar 31
        { 23 * 16 + 12, 0.8f },  // bar 23
    };
    for (const auto& c : cases)
        EXPECT_EQ (drv::Throws::positionWeight (c.step), c.weight) << "step " << c.step;

    // On first beats with kast and throwWeight at 1, about 0.3625 of the hits fly.
    drv::Params p;
    p.kast = 1.0f;
    std::atomic<bool> throwNow { false };
    drv::Throws throws;
    throws.set (drv::ThrowsSettings::of (p, 120.0, 1.0f));
    int thrown = 0;
    const int bars = 4000;
    for (int bar = 0; bar < bars; ++bar)
        thrown += throws.decide ({ bar * 16, 3, false }, throwNow) ? 1 : 0;
    EXPECT_NEAR (thrown / static_cast<double> (bars), 0.3625, 0.03);

    // The default switches leave click and tick hits to the button alone.
    throws.set (drv::ThrowsSettings::of (drv::Params(), 120.0, 1.0f));
    for (int bar = 0; bar < 64; ++bar)
        for (const int box : { 0, 1 })
            EXPECT_FALSE (throws.decide ({ bar * 16 + 12, box, false }, throwNow));
}
} // namespace

// Resting skips the lines and filters; the echo must come out exactly as the
// full step gives it, before, during and after a throw that follows the rest,
// with loud input held out by the shut gate all the while.
TEST (Throws, RestingGivesExactlyTheFullStep)
{
    drv::Throws shortcut, plain;
    plain.restWhenSilent = false;
    for (auto* t : { &shortcut, &plain })
    {
        t->prepare (rate, drv::simd::best());
        t->set (drv::ThrowsSettings::of (throwParams (4, 0.7f), 140.0, 1.0f));
    }

    std::mt19937 random (21);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    const int throwAt = 70000, length = 200000;
    bool rested = false;
    double ringing = 0.0;
    for (int i = 0; i < length; ++i)
    {
        if (i == throwAt)
        {
            shortcut.open (i);
            plain.open (i);
        }
        rested = rested || shortcut.resting();
        if (i > throwAt && i < throwAt + 1000)
            ASSERT_FALSE (shortcut.resting()) << i;
        const float xL = noise (random), xR = noise (random);
        float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
        shortcut.step (xL, xR, i, aL, aR);
        plain.step (xL, xR, i, bL, bR);
        ASSERT_EQ (aL, bL) << i;
        ASSERT_EQ (aR, bR) << i;
        if (i > throwAt + 20000)
            ringing += static_cast<double> (aL) * aL;
    }
    EXPECT_TRUE (rested);
    EXPECT_GT (ringing, 1.0) << "the throw must ring on after its window";
}

// A window opened after its start, from the send kept since then, gives the
// echo an on-time window gives, bit for bit: from rest, and while an earlier
// throw's gate is still closing and its echo feeds back.
TEST (Throws, AWindowOpenedLateEchoesAsOneOpenedOnTime)
{
    struct Case
    {
        const char* name;
        int earlierThrow; // −1: none
        int start, decidedAt;
        double bpm = 128.0;
    };
    for (const Case c : { Case { "from rest", -1, 30000, 32900 },
                          Case { "over a closing gate", 20000, 24000, 26500 },
                          Case { "decided at its start", -1, 30000, 30000 },
                          // A consonant's box waits for its vowel's: 207 ms.
                          Case { "decided as late as a box settles", -1, 30000, 30000 + static_cast<int> (0.207 * rate) },
                          // A window of 1.6 sixteenths at 999 BPM is shut again by then.
                          Case { "decided after its window", -1, 30000, 31400, 999.0 } })
    {
        drv::Throws onTime, late;
        for (drv::Throws* t : { &onTime, &late })
        {
            t->prepare (rate, drv::simd::best());
            t->set (drv::ThrowsSettings::of (throwParams (1, 0.8f), c.bpm, 1.0f));
        }
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
        double echo = 0.0;
        for (int i = 0; i < 120000; ++i)
        {
            if (i == c.earlierThrow)
            {
                onTime.open (i);
                late.open (i);
            }
            if (i == c.start)
                onTime.open (i);
            if (i == c.start - 400)
                late.keepSend (c.start, c.decidedAt);
            if (i == c.decidedAt)
                late.open (c.start);
            // Silence before the hits lets both rest.
            const float xL = i < 15000 ? 0.0f : noise (random), xR = i < 15000 ? 0.0f : noise (random);
            float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
            onTime.step (xL, xR, i, aL, aR);
            late.step (xL, xR, i, bL, bR);
            ASSERT_EQ (aL, bL) << c.name << " at " << i;
            ASSERT_EQ (aR, bR) << c.name << " at " << i;
            echo += static_cast<double> (aL) * aL;
        }
        EXPECT_GT (echo, 1.0) << c.name;
    }
}

// The kernels step spans of samples at once (reads first, then the feedback
// path, then the writes). On every kernel this machine has, in blocks of
// every length, they must give exactly what the plain step gives sample by
// sample: through windows opened ahead of their start, overlapping, closing
// and opening late from the kept send, with the feedback at its ceiling,
// through a decay to rest and a throw from rest, and at a tempo and rate
// whose shortest delay is below a block, so spans stop where their reads
// would reach their own writes. Each run is longer than a glide of the wow.
TEST (Throws, SpansOnEveryKernelGiveExactlyThePlainStep)
{
    struct Event
    {
        int at;
        bool open; // else keep the send from start until `until`
        int start, until = 0;
    };
    struct Case
    {
        const char* name;
        double rate, bpm;
        int kasttid;
        float feedback;
        int length, silentFrom, silentUntil;
        std::vector<Event> events;
        bool rests;
    };
    const Case cases[] {
        { "ringing at the ceiling", rate, 128.0, 1, 0.95f, 300000, 250000, 300000,
          { { 1000, true, 1500 }, { 1200, true, 4000 }, { 19000, false, 30000, 32900 }, { 32900, true, 30000 },
            { 60000, false, 60000, 60700 }, { 60000, true, 60000 }, { 60700, true, 60100 },
            // Opened later than the keeping promised: the send is kept no longer.
            { 100000, false, 100500, 100600 }, { 100900, true, 100500 } },
          false },
        { "decay to rest and a throw from it", 8000.0, 140.0, 4, 0.3f, 240000, 20000, 190000,
          { { 5000, true, 5200 }, { 200000, true, 200100 }, { 210000, false, 210500, 211000 },
            { 211000, true, 210500 } },
          true },
        { "delays shorter than a block", 8000.0, 3000.0, 4, 0.8f, 60000, 45000, 60000,
          { { 100, true, 130 }, { 900, true, 900 }, { 2000, false, 2050, 2090 }, { 2090, true, 2050 },
            { 20000, true, 20010 } },
          false },
    };
    const int blocks[] { 512, 1, 37, 256, 4096, 300, 64 };
    for (const auto isa : { drv::simd::Isa::baseline, drv::simd::Isa::avx2, drv::simd::Isa::neon })
        for (const Case& c : cases)
        {
            if (! drv::simd::available (isa))
                continue;
            SCOPED_TRACE (testing::Message() << c.name << ", " << drv::simd::name (isa));
            // The plain step in full, and resting where it may.
            drv::Throws spans, plain, plainRest;
            spans.prepare (c.rate, isa);
            plain.prepare (c.rate, drv::simd::Isa::baseline);
            plainRest.prepare (c.rate, drv::simd::Isa::baseline);
            plain.restWhenSilent = false;
            for (drv::Throws* t : { &spans, &plain, &plainRest })
                t->set (drv::ThrowsSettings::of (throwParams (c.kasttid, c.feedback), c.bpm, 1.0f));

            std::mt19937 random (9);
            std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
            std::vector<float> xL (static_cast<size_t> (c.length)), xR (xL.size());
            for (int i = 0; i < c.length; ++i)
                if (i < c.silentFrom || i >= c.silentUntil)
                {
                    xL[static_cast<size_t> (i)] = noise (random);
                    xR[static_cast<size_t> (i)] = noise (random);
                }
            auto apply = [] (drv::Throws& t, const Event& e) {
                if (e.open)
                    t.open (e.start);
                else
                    t.keepSend (e.start, e.until);
            };

            std::vector<float> tapL (xL.size()), tapR (xL.size());
            size_t next = 0, nextPlain = 0;
            bool rested = false;
            double ringing = 0.0;
            for (int start = 0, b = 0; start < c.length; ++b)
            {
                const int end = std::min (c.length, start + blocks[b % std::size (blocks)]);
                // The block in pieces cut at the events, as the engine applies them.
                for (int from = start; from < end;)
                {
                    const int upTo = next < c.events.size() && c.events[next].at < end ? c.events[next].at : end;
                    spans.process (&xL[from], &xR[from], from, upTo - from, &tapL[from], &tapR[from]);
                    for (; next < c.events.size() && c.events[next].at == upTo && upTo < end; ++next)
                        apply (spans, c.events[next]);
                    from = upTo;
                }
                for (int i = start; i < end; ++i)
                {
                    for (; nextPlain < c.events.size() && c.events[nextPlain].at == i; ++nextPlain)
                        for (drv::Throws* t : { &plain, &plainRest })
                            apply (*t, c.events[nextPlain]);
                    const float x = xL[static_cast<size_t> (i)], y = xR[static_cast<size_t> (i)];
                    float l = 0.0f, r = 0.0f, restL = 0.0f, restR = 0.0f;
                    plain.step (x, y, i, l, r);
                    plainRest.step (x, y, i, restL, restR);
                    ASSERT_EQ (tapL[static_cast<size_t> (i)], l) << i;
                    ASSERT_EQ (tapR[static_cast<size_t> (i)], r) << i;
                    ASSERT_EQ (restL, l) << i;
                    ASSERT_EQ (restR, r) << i;
                    if (i > c.events.back().at)
                        ringing += static_cast<double> (l) * l;
                }
                for (drv::Throws* t : { &spans, &plain, &plainRest })
                    t->settle();
                // The spans rest when the resting plain step would.
                ASSERT_EQ (spans.resting(), plainRest.resting()) << end;
                rested = rested || spans.resting();
                start = end;
            }
            if (c.rests)
                EXPECT_TRUE (rested);
            EXPECT_GT (ringing, 0.01) << "the last throw must ring";
        }
}
