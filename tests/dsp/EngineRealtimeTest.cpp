// The audio thread must not allocate or lock. This file replaces the global
// allocation functions and pthread_mutex_lock for the whole test binary; they
// count only on a thread that has switched counting on, so every other test
// runs as before.

#include "dsp/Engine.h"
#include "dsp/HitSignals.h"
#include "feed/FeedMixer.h"
#include "feed/FeedTestLoops.h"
#include "feed/LiveFeed.h"
#include "loopbus/MemoryRing.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local int locks = 0;

void* countedAllocation (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    const auto a = static_cast<std::size_t> (align);
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
using MutexLock = int (*) (pthread_mutex_t*);
MutexLock realMutexLock = nullptr; // resolved on first use, without a guard
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++locks;
    if (realMutexLock == nullptr)
        realMutexLock = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return realMutexLock (mutex);
}

namespace
{
TEST (EngineRealtime, ProcessNeitherAllocatesNorLocks)
{
    // Make sure the counters themselves work.
    std::mutex mutex;
    counting = true;
    auto probe = std::make_unique<int> (1);
    mutex.lock();
    mutex.unlock();
    counting = false;
    ASSERT_EQ (allocations, 1);
    ASSERT_EQ (locks, 1);
    allocations = 0;
    locks = 0;

    // The output taps too: a recording ring and a ready loop bus that is sent to.
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (48000.0);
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
    counting = true;
    for (size_t start = 0; start < left.size(); start += 512)
    {
        if (start == left.size() / 2)
            p.avfrost = false;
        const int n = static_cast<int> (std::min<size_t> (512, left.size() - start));
        engine->process (p, 120.0, start / 24000.0, true, left.data() + start, right.data() + start, n);
    }
    engine->process (p, 120.0, 6.0, false, nullptr, nullptr, 0);
    counting = false;

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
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

    allocations = 0;
    locks = 0;
    counting = true;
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
    counting = false;

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_TRUE (sawTransition); // the transition path did run
}
} // namespace
