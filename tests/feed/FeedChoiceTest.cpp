/*
 * Tests the choice of the next loop in a feed. The random hash is driven by a counter that
 * advances once per number drawn, and chooseNextLoop scores candidates by weighted trait distance
 * from the current loop plus noise scaled by `variation`. Loops played recently are penalised, at
 * most 128 candidates are scored, and a random index is picked when the current index is out of
 * range. Each test builds lists of loops that differ only in their three traits, then checks both
 * the index chosen and how far the counter moved, so the number of random draws is part of what is
 * tested.
 */
#include "feed/FeedChoice.h"

#include "feed/FeedTestLoops.h"

#include <gtest/gtest.h>

using namespace feedtest;

namespace
{
// -1 in every slot means that no loop counts as recently played.
const std::array<int32_t, 4> noRecent { -1, -1, -1, -1 };

std::shared_ptr<const drv::LoopSet> withTraits (float a, float b, float c)
{
    // A constant loop of silence carrying the given traits; only the traits take part in the
    // choice.
    return constantLoop (0.0f, 0.0f, 1, { a, b, c });
}
} // namespace

TEST (FeedChoice, HashIsLowbias32)
{
    // Reference values of the published lowbias32 mixer.
    uint32_t counter = 0;
    // The counter is the input to the hash and is incremented after it: 0 hashes to 0 and leaves 1
    // behind.
    EXPECT_EQ (drv::nextFeedRandom (counter), 0u);
    EXPECT_EQ (counter, 1u);
    counter = 1;
    EXPECT_EQ (drv::nextFeedRandom (counter), 0x688990c0u);
}

TEST (FeedChoice, TraitDistancesAreWeighted)
{
    // Distances of 0.5 in one trait each: 0.5, 0.65 and 0.4. The noise of
    // `variation` 0 is below 0.1, smaller than every gap here.
    struct Case
    {
        std::array<float, 3> a, b;
        int32_t expected;
    };
    for (const Case& c : { Case { { 0.5f, 0, 0 }, { 0, 0.5f, 0 }, 1 }, Case { { 0, 0.5f, 0 }, { 0, 0, 0.5f }, 2 },
                           Case { { 0.5f, 0, 0 }, { 0, 0, 0.5f }, 2 } })
    {
        const auto list = listOf ({ withTraits (0, 0, 0), withTraits (c.a[0], c.a[1], c.a[2]),
                                    withTraits (c.b[0], c.b[1], c.b[2]) });
        // Two hundred starting counters show that the noise never overturns a gap in trait
        // distance.
        for (uint32_t start = 0; start < 200; ++start)
        {
            uint32_t counter = start;
            ASSERT_EQ (drv::chooseNextLoop (*list, 0, noRecent, 0.0f, counter), c.expected);
            // Loop 0 is the current loop and is not a candidate, so two candidates draw two
            // numbers.
            ASSERT_EQ (counter, start + 2) << "one random number per candidate";
        }
    }
}

TEST (FeedChoice, EqualTraitsAreDecidedByTheNoise)
{
    const auto list = listOf ({ withTraits (0.3f, 0.3f, 0.3f), withTraits (0.5f, 0.5f, 0.5f), withTraits (0.5f, 0.5f, 0.5f) });
    int wins[3] {};
    for (uint32_t start = 0; start < 400; ++start)
    {
        uint32_t noiseCounter = start;
        const float first = drv::feedNoise (noiseCounter);
        const float second = drv::feedNoise (noiseCounter);
        uint32_t counter = start;
        const int32_t chosen = drv::chooseNextLoop (*list, 0, noRecent, 0.0f, counter);
        // With equal traits only the noise differs: loop 1 takes the first number and loop 2 the
        // second, and the lower one wins, with a tie going to 1.
        ASSERT_EQ (chosen, second < first ? 2 : 1);
        ++wins[chosen];
    }
    // Over 400 starts each of the two equal loops must win more than a quarter of the time.
    EXPECT_GT (wins[1], 100);
    EXPECT_GT (wins[2], 100);
}

TEST (FeedChoice, RecentlyPlayedLoopsLoseBelowHighVariation)
{
    // Below `variation` 0.58 the noise term stays under the 0.8 penalty.
    const auto list = listOf ({ withTraits (0, 0, 0), withTraits (0.2f, 0.1f, 0), withTraits (0.2f, 0.1f, 0) });
    for (float variation : { 0.0f, 0.3f, 0.57f })
        for (int32_t recentOne : { 1, 2 })
            for (uint32_t start = 0; start < 300; ++start)
            {
                // Multiplying by 7919 spreads the starting counters apart.
                uint32_t counter = start * 7919u;
                // Loop 0 is the current loop and is also marked recent; the -1 slots are empty.
                const std::array<int32_t, 4> recent { recentOne, -1, 0, -1 };
                // The loop that is not recent must win: recent 1 gives 2, recent 2 gives 1.
                ASSERT_EQ (drv::chooseNextLoop (*list, 0, recent, variation, counter), 3 - recentOne);
            }
}

TEST (FeedChoice, AtMost128CandidatesAreScored)
{
    // Loop 0 is current and loop `best` is the only other one with matching traits; it is found
    // only while best ≤ 128, and the counter moves by exactly 128 whatever the list size.
    for (int best : { 100, 128, 129, 150 })
    {
        std::vector<std::shared_ptr<const drv::LoopSet>> loops (200, withTraits (1, 1, 1));
        loops[0] = withTraits (0, 0, 0);
        loops[(size_t) best] = withTraits (0, 0, 0);
        const auto list = listOf (loops);
        uint32_t counter = 5;
        const int32_t chosen = drv::chooseNextLoop (*list, 0, noRecent, 0.0f, counter);
        EXPECT_EQ (chosen == best, best <= 128) << best;
        EXPECT_EQ (counter, 5u + 128u);
    }
}

TEST (FeedChoice, NoCurrentLoopMeansARandomIndex)
{
    const auto list = listOf ({ withTraits (0, 0, 0), withTraits (0, 0, 0), withTraits (0, 0, 0) });
    std::array<int, 3> seen {};
    // -1, 3 (the list size) and 1000 all name no loop, so one number is drawn to pick any of the
    // three.
    for (int32_t current : { -1, 3, 1000 })
        for (uint32_t start = 0; start < 100; ++start)
        {
            uint32_t counter = start;
            const int32_t chosen = drv::chooseNextLoop (*list, current, noRecent, 0.5f, counter);
            ASSERT_GE (chosen, 0);
            ASSERT_LT (chosen, 3);
            ASSERT_EQ (counter, start + 1);
            ++seen[(size_t) chosen];
        }
    // Each of the three indices must come up more than 50 times out of 300.
    EXPECT_GT (*std::min_element (seen.begin(), seen.end()), 50);

    const drv::FeedList empty;
    uint32_t counter = 0;
    // An empty list gives -1, with or without a current loop.
    EXPECT_EQ (drv::chooseNextLoop (empty, -1, noRecent, 0.5f, counter), -1);
}
