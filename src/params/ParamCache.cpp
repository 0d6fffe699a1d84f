/*
 * Pairs each filling table row with the tree's value pointer once, then per block loads each
 * pointer and runs its row's fill.
 */
#include "params/ParamCache.h"

#include "params/ParamTable.h"

namespace drv
{
void ParamCache::build (const std::function<std::atomic<float>* (const char*)>& lookup)
{
    // Clearing first makes a rebuild replace the slots rather than add to them.
    slots.clear();
    for (const auto& row : paramTable())
        if (row.fill != nullptr)
            slots.push_back ({ lookup (row.id), row.fill });
}

void fillParams (Params& p, const ParamCache& cache)
{
    for (const auto& slot : cache.slots)
        if (slot.value != nullptr)
            slot.fill (p, slot.value->load (std::memory_order_relaxed));
}
} // namespace drv
