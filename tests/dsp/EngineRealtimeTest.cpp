// The audio thread must not allocate or lock: the engine and the feed mixer
// run with allocation and locking counted (realtime/RealtimeHooks.h).

#include "dsp/Engine.h"
#include "dsp/HitSignals.h"
#include "feed/FeedMixer.h"
#include "feed/FeedTestLoops.h"
#include "feed/LiveFeed.h"
#include "loopbus/MemoryRing.h"
#include "realtime/RealtimeHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace
{
TEST (EngineRealtime, ProcessNeitherAllocatesNorLocks)
{
    // Make sure the counters themselves work.
    std::mutex mutex;
    realtime::start();
    auto probe = std::make_unique<int> (1);
    // Seen from outside, or clang drops the new and delete pair altogether.
    static int* volatile seen = nullptr;
    seen = probe.get();
    mutex.lock();
    mutex.unlock();
    probe.reset();
    const auto probed = realtime::stop();
    ASSERT_EQ (probed.allocations, realtime::countsMalloc() ? 2 : 1); // new, and the malloc under it
    ASSERT_EQ (probed.frees, realtime::countsMalloc() ? 2 : 1);       // delete, and the free under it
    ASSERT_EQ (probed.locks, 1);

    // The output taps too: a recording ring and a ready loop bus that is sent to.
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (48000.0, drv::simd::best());
    engine->recorder.prepare (48000.0, 0);
    engine->loopBus.attach (std::make_unique<testing_ring::MemoryRing>());
    ASSERT_TRUE (engine->loopBus.ready());
    drv::Params p;
    p.dravel = 1.0f;
    p.stoka = 1.0f;
    p.kast = 1.0f;
    p.avfrost = true;
    p.slinga = 1.0f;
    const auto tick = hits::tick (48000.0, 2400);
    const auto tone = hits::tone (48000.0, 9600);
    std::vector<float> left (512 * 280, 0.0f);
    for (size_t at = 0; at + 9600 < left.size(); at += 6000)
    {
        const auto& hit = (at / 6000) % 4 == 2 ? tone : tick;
        for (size_t i = 0; i < hit.size(); ++i)
            left[at + i] += hit[i];
    }
    auto right = left;

    engine->requestThrowNow();
    realtime::start();
    for (size_t start = 0; start < left.size(); start += 512)
    {
        if (start == left.size() / 2)
            p.avfrost = false;
        const int n = static_cast<int> (std::min<size_t> (512, left.size() - start));
        engine->process (p, 120.0, start / 24000.0, true, left.data() + start, right.data() + start, n);
    }
    engine->process (p, 120.0, 6.0, false, nullptr, nullptr, 0);
    const auto counted = realtime::stop();

    EXPECT_EQ (counted.allocations, 0) << counted.first;
    EXPECT_EQ (counted.frees, 0) << counted.first;
    EXPECT_EQ (counted.locks, 0) << counted.first;
    int marks = 0;
    for (const auto& m : engine->lastView().hits)
        marks += m.strength > 0.0f;
    EXPECT_GT (marks, 10); // the hit path did run
    EXPECT_GT (engine->recorder.written.load(), 0u);
    EXPECT_TRUE (engine->lastView().loopBusActive);
}

// The processor's other audio-thread work: the feed list's hand-over and the
// mixer, through bar lines, requested and automatic changes and transitions.
TEST (FeedRealtime, MixingTheFeedNeitherAllocatesNorLocks)
{
    drv::LiveFeed live;
    live.publish (feedtest::listOf ({ feedtest::constantLoop (0.1f, 0.1f, 1, { 0.1f, 0.2f, 0.3f }),
                                      feedtest::constantLoop (0.2f, 0.2f, 2, { 0.2f, 0.2f, 0.3f }),
                                      feedtest::constantLoop (0.3f, 0.3f, 1, { 0.9f, 0.1f, 0.0f }) }));
    drv::FeedMixer mixer;
    mixer.prepare (48000.0);
    drv::FeedSettings settings;
    settings.amount = 0.7f;
    settings.changeChoice = 0;
    settings.transitionChoice = 0;
    std::atomic<bool> next { false };
    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    // 960 BPM: a bar every 6000 samples, so 40 bars run past several changes.
    const double beatsPerBlock = 960.0 * 512 / 60.0 / 48000.0;

    realtime::start();
    bool sawTransition = false;
    for (int block = 0; block < 470; ++block)
    {
        if (block == 100)
            next = true;
        const drv::FeedList* list = live.enterBlock();
        mixer.process (list, next, settings, { 960.0, block * beatsPerBlock, true }, left.data(),
                       block % 2 == 0 ? right.data() : nullptr, 512);
        live.leaveBlock();
        sawTransition = sawTransition || mixer.feedNext.load() >= 0;
    }
    const auto counted = realtime::stop();

    EXPECT_EQ (counted.allocations, 0) << counted.first;
    EXPECT_EQ (counted.frees, 0) << counted.first;
    EXPECT_EQ (counted.locks, 0) << counted.first;
    EXPECT_TRUE (sawTransition); // the transition path did run
}
} // namespace
