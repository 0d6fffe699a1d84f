#include "dsp/Engine.h"
#include "dsp/Seqlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// As large as a snapshot; every word of value k holds k, so a copy mixed from
// two writes is recognisable.
struct Numbered
{
    uint32_t words[256];
};

Numbered numbered (uint32_t k)
{
    Numbered n;
    for (auto& w : n.words)
        w = k;
    return n;
}

bool isWhole (const Numbered& n)
{
    for (const auto w : n.words)
        if (w != n.words[0])
            return false;
    return true;
}
} // namespace

// The single writer (the audio thread's snapshot) writes as fast as it can
// while the reader copies: every kept copy is one whole write, and versions
// never go back. Build with -DDRAVEL_SANITIZE=thread to check for races.
TEST (Seqlock, TheReaderKeepsOnlyWholeWritesOfTheSoleWriter)
{
    drv::Seqlock<Numbered> slot;
    // The writer goes on until the reader has kept copies while it wrote: on a
    // loaded machine a fixed count of writes can be over before the reader runs.
    std::atomic<int> kept { 0 };
    std::atomic<bool> done { false };
    std::atomic<uint32_t> lastWritten { 0 };
    std::thread writer ([&] {
        uint32_t k = 0;
        while (k < 200000 || kept.load (std::memory_order_relaxed) < 100)
            slot.write (numbered (++k));
        lastWritten = k;
        done = true;
    });

    int mixed = 0;
    uint32_t lastVersion = 0, lastValue = 0;
    bool backwards = false;
    Numbered copy {};
    while (! done.load())
    {
        uint32_t version = 0;
        if (! slot.read (copy, version))
            continue;
        kept.fetch_add (1, std::memory_order_relaxed);
        mixed += isWhole (copy) ? 0 : 1;
        backwards = backwards || version < lastVersion || copy.words[0] < lastValue;
        lastVersion = version;
        lastValue = copy.words[0];
    }
    writer.join();

    EXPECT_EQ (mixed, 0);
    EXPECT_FALSE (backwards);
    EXPECT_GE (kept.load(), 100);
    uint32_t version = 0;
    ASSERT_TRUE (slot.read (copy, version));
    EXPECT_EQ (copy.words[0], lastWritten.load());
    EXPECT_EQ (version, 2 * lastWritten.load());
}

// The engine's snapshot read from another thread while blocks run: copies
// arrive and hold values a block can publish (or the empty snapshot from
// before the first block).
TEST (Seqlock, EngineSnapshotCanBeReadWhileBlocksRun)
{
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (48000.0, drv::simd::best());
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        drv::Params p;
        std::vector<float> left (256), right (256);
        for (int block = 0; block < 2000; ++block)
        {
            for (int i = 0; i < 256; ++i)
                left[(size_t) i] = right[(size_t) i] = (i + block) % 64 == 0 ? 0.8f : 0.0f;
            engine->process (p, 124.0, block * 256 * 124.0 / 60.0 / 48000.0, true, left.data(), right.data(), 256);
        }
        done = true;
    });

    int published = 0;
    drv::View view;
    while (! done.load())
        if (engine->readView (view))
        {
            published += view.playing ? 1 : 0;
            EXPECT_GE (view.hitWrite, 0);
            EXPECT_LT (view.hitWrite, drv::View::numHits);
            EXPECT_TRUE (std::isfinite (view.beat));
        }
    audio.join();
    ASSERT_TRUE (engine->readView (view));
    published += view.playing ? 1 : 0;
    EXPECT_GT (published, 0);
    EXPECT_EQ (engine->viewVersion(), 4000u);
}
