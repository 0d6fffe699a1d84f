#pragma once
// The audio thread's view of the feed list.
//
// Writer: the message thread or a loader job, serialised by the caller (the
// feed's listLock). Reader: the audio thread, which loads the pointer once
// per block and uses it without a reference count. So a list that has been
// replaced or cleared is not destroyed at once: it is retired together with the
// block counter seen right after the swap, and freed only once no block that
// could have loaded it is still running.
//
// The audio thread bumps blockCount to odd before it loads the pointer and back
// to even when the block is done. All accesses are sequentially consistent, so
// a writer that swaps the pointer and then reads an even count knows that any
// block in progress started after the swap and sees the new list.

#include "feed/LoopSet.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace drv
{
class LiveFeed
{
public:
    // Audio thread: brackets one block's use of the list.
    const FeedList* enterBlock() noexcept
    {
        blockCount.fetch_add (1);
        return live.load();
    }
    void leaveBlock() noexcept { blockCount.fetch_add (1); }

    // Writer side. The new list becomes visible to the next block; the old one
    // (if any) is kept until it is safe to free.
    void publish (std::shared_ptr<const FeedList> list);
    // Frees retired lists that no block can still be using.
    void collect();
    std::size_t retiredCount() const { return retired.size(); }

private:
    struct Retired
    {
        std::shared_ptr<const FeedList> list;
        uint64_t countAtSwap;
    };

    std::atomic<const FeedList*> live { nullptr };
    std::atomic<uint64_t> blockCount { 0 };
    std::shared_ptr<const FeedList> current; // keeps the live list alive
    std::vector<Retired> retired;            // writer side only
};
} // namespace drv
