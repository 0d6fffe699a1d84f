/*
 * Tests drv::LiveFeed, which hands FeedLists from a publishing thread to audio blocks. publish
 * installs a list, enterBlock returns the raw pointer a block reads and leaveBlock ends that use,
 * and collect frees lists that were replaced while a block held them. Weak pointers show exactly
 * when a published list is freed, and retiredCount checks that none is left waiting. The last test
 * runs a mixer on its own thread against a publisher so the sanitizers can catch races or use of a
 * freed list.
 */
#include "feed/LiveFeed.h"

#include "feed/FeedMixer.h"
#include "feed/FeedTestLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace feedtest;

TEST (LiveFeed, AReplacedListLivesUntilTheBlockUsingItEnds)
{
    drv::LiveFeed live;
    auto first = listOf ({ constantLoop (0.1f, 0.1f) });
    // A weak_ptr does not keep the list alive, so expired() reports the moment LiveFeed drops its
    // last reference.
    std::weak_ptr<const drv::FeedList> watch = first;
    live.publish (std::move (first));

    const drv::FeedList* inUse = live.enterBlock();
    ASSERT_EQ (inUse, watch.lock().get());
    // Publishing during a block retires the old list instead of freeing it, and collect cannot
    // free it yet because the block has not left.
    live.publish (listOf ({ constantLoop (0.2f, 0.2f) }));
    live.collect();
    EXPECT_FALSE (watch.expired()) << "the running block still reads it";
    EXPECT_FLOAT_EQ ((*inUse)[0]->left[0], 0.1f);
    live.leaveBlock();

    // Once the block has left, collect frees the retired list and leaves no retired entries
    // behind.
    live.collect();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (live.retiredCount(), 0u);
}

TEST (LiveFeed, ListsReplacedBetweenBlocksAreFreedAtOnce)
{
    drv::LiveFeed live;
    auto first = listOf ({ constantLoop (0.1f, 0.1f) });
    std::weak_ptr<const drv::FeedList> watch = first;
    live.publish (std::move (first));
    live.enterBlock();
    live.leaveBlock();

    // No block is running, so replacing the list frees the old one at once without collect; a
    // nullptr clears the feed and the next block sees no list.
    live.publish (nullptr);
    EXPECT_TRUE (watch.expired());
    const drv::FeedList* seen = live.enterBlock();
    EXPECT_EQ (seen, nullptr);
    live.leaveBlock();
}

// An audio thread plays through the mixer while another thread publishes and
// clears lists as fast as it can. Run under ThreadSanitizer (or AddressSanitizer)
// this catches any race on the hand-over and any list freed while in use.
TEST (LiveFeed, PublishingAndClearingWhileTheAudioThreadPlays)
{
    drv::LiveFeed live;
    std::atomic<bool> done { false };
    std::vector<std::weak_ptr<const drv::FeedList>> published;

    std::thread audio ([&] {
        drv::FeedMixer mixer;
        mixer.prepare (48000.0);
        std::atomic<bool> next { false };
        drv::FeedSettings settings;
        settings.amount = 1.0f;
        settings.changeChoice = 0;
        settings.transitionChoice = 0;
        std::vector<float> left (64), right (64);
        double beat = 0.0;
        int block = 0;
        while (! done.load())
        {
            const drv::FeedList* list = live.enterBlock();
            // Reading every loop of the list would fault on a freed one.
            float sum = 0.0f;
            if (list != nullptr)
                for (const auto& loop : *list)
                    sum += loop->left.back();
            ASSERT_TRUE (std::isfinite (sum));
            // Every seventh block asks the mixer for the next loop, so loop changes happen while
            // lists are being swapped.
            if (++block % 7 == 0)
                next = true;
            mixer.process (list, next, settings, { 960.0, beat, true }, left.data(), right.data(), 64);
            live.leaveBlock();
            // Beats per 64-sample block at 960 BPM and 48 kHz: 960 * 64 / 60 / 48000 = 0.0213.
            beat += 960.0 * 64 / 60.0 / 48000.0;
            for (float x : left)
                ASSERT_TRUE (std::isfinite (x));
        }
    });

    // Every fifth round clears the feed; the others publish round % 4 + 1 loops with differing bar
    // counts and traits.
    for (int round = 0; round < 3000; ++round)
    {
        if (round % 5 == 4)
        {
            live.publish (nullptr);
            continue;
        }
        std::vector<std::shared_ptr<const drv::LoopSet>> loops;
        for (int i = 0; i <= round % 4; ++i)
            loops.push_back (constantLoop (0.1f * i, -0.1f * i, 1 + i, { 0.1f * i, 0.2f, 0.3f }));
        auto list = listOf (std::move (loops));
        published.push_back (list);
        live.publish (std::move (list));
        if (round % 50 == 0)
            std::this_thread::yield();
    }
    done = true;
    audio.join();

    // With the audio thread joined, clearing drops the last published list, so every watched list
    // must have expired.
    live.publish (nullptr);
    EXPECT_EQ (live.retiredCount(), 0u);
    for (const auto& list : published)
        ASSERT_TRUE (list.expired()) << "every list is freed once unpublished";
}
