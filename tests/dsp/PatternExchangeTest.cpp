#include "dsp/PatternExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Every value of pattern k is a function of k, so a pattern mixed from two
// publications is recognisable.
drv::DnaPattern numbered (int k)
{
    drv::DnaPattern p;
    for (int i = 0; i < 16; ++i)
    {
        p.offset[i] = static_cast<float> (k) + 0.25f * i;
        p.velocity[i] = static_cast<float> (k) * 2.0f + i;
        p.ghost[i] = -static_cast<float> (k) - i;
    }
    return p;
}

// The k a pattern was made from, or -1 when it is not one whole pattern.
int numberOf (const drv::DnaPattern& p)
{
    const auto k = static_cast<int> (p.offset[0]);
    const auto whole = numbered (k);
    for (int i = 0; i < 16; ++i)
        if (p.offset[i] != whole.offset[i] || p.velocity[i] != whole.velocity[i] || p.ghost[i] != whole.ghost[i])
            return -1;
    return k;
}

TEST (PatternExchange, TakesEachPublicationOnceAndTheNewestWins)
{
    drv::PatternExchange exchange;
    auto held = numbered (0);
    EXPECT_FALSE (exchange.read (held));
    EXPECT_EQ (numberOf (held), 0);

    exchange.publish (numbered (5));
    exchange.publish (numbered (9));
    EXPECT_TRUE (exchange.read (held));
    EXPECT_EQ (numberOf (held), 9);
    EXPECT_FALSE (exchange.read (held));
    EXPECT_EQ (numberOf (held), 9);
}

// Two writers publish as fast as they can while the reader takes a pattern
// per "block": every pattern the reader holds is one whole publication. Every
// 200th publication a writer waits until the reader has taken something
// since (one take may release both), so the reader keeps taking while the
// writers go on.
TEST (PatternExchange, NeverHandsOverAMixedPatternUnderRapidPublishing)
{
    drv::PatternExchange exchange;
    constexpr int perWriter = 20000;
    std::atomic<int> taken { 0 }, writersDone { 0 };
    const auto writer = [&] (int first) {
        for (int k = first; k < first + perWriter; ++k)
        {
            const int seen = taken.load();
            exchange.publish (numbered (k));
            if (k % 200 == 0)
                while (taken.load() == seen)
                    std::this_thread::yield();
        }
        ++writersDone;
    };
    std::thread a (writer, 1), b (writer, 1 + perWriter);

    drv::DnaPattern held {};
    int mixed = 0;
    while (writersDone.load() < 2)
        if (exchange.read (held))
        {
            ++taken;
            mixed += numberOf (held) < 0;
        }
    a.join();
    b.join();

    EXPECT_EQ (mixed, 0);
    EXPECT_GE (taken.load(), perWriter / 200);
    exchange.publish (numbered (77));
    ASSERT_TRUE (exchange.read (held));
    EXPECT_EQ (numberOf (held), 77);
}
} // namespace
