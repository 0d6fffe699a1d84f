#include "feed/LiveFeed.h"

#include <algorithm>

namespace drv
{
void LiveFeed::publish (std::shared_ptr<const FeedList> list)
{
    live.store (list.get());
    const uint64_t count = blockCount.load();
    if (current != nullptr)
        retired.push_back ({ std::move (current), count });
    current = std::move (list);
    collect();
}

void LiveFeed::collect()
{
    const uint64_t now = blockCount.load();
    // Even at the swap: no block was running, so none holds the old pointer.
    // Odd: the block running then has finished once the count has moved on.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [now] (const Retired& r) { return (r.countAtSwap & 1) == 0 || now != r.countAtSwap; }),
                   retired.end());
}
} // namespace drv
