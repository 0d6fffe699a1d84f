#include "params/ParamCache.h"

#include "params/ChoiceTables.h"

#include <cmath>

namespace drv
{
const std::array<const char*, ParamCache::size> ParamCache::ids {
    "dravel", "dna", "svang", "mangd", "stoka", "kanslighet", "band", "tonhojd",
    "tid", "filter", "fras", "kast", "kasttid", "aterkoppling", "kastmorker", "kast_klick",
    "kast_tick", "kast_rost", "kast_ton", "kast_brus", "rum", "storlek", "rummorker", "ackord",
    "tonart", "avfrost", "frostlangd", "isbildning", "slinga", "slingakanal", "mix", "ut"
};

void ParamCache::build (const std::function<std::atomic<float>* (const char*)>& lookup)
{
    slots.clear();
    slots.reserve (ids.size());
    for (auto* id : ids)
        slots.push_back (lookup (id));
}

int32_t truncatedIndex (float raw)
{
    return static_cast<int32_t> (raw);
}

int32_t loopChannelFromRaw (float raw)
{
    // Round half away from zero, then channels 1 … 4 become indices 0 … 3.
    const auto n = static_cast<int32_t> (std::round (raw));
    return n <= 0 ? 0 : std::min (n, 4) - 1;
}

float outGainFromDb (float db)
{
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

void fillParams (Params& p, const ParamCache& cache)
{
    int slot = 0;
    auto next = [&] (auto& field, auto convert) {
        if (auto* value = cache.slots[(size_t) slot++])
            field = convert (value->load (std::memory_order_relaxed));
    };
    const auto raw = [] (float v) { return v; };
    const auto index = [] (float v) { return truncatedIndex (v); };
    const auto flag = [] (float v) { return v > 0.5f; };

    next (p.dravel, raw);
    next (p.dna, index);
    next (p.svang, raw);
    next (p.mangd, raw);
    next (p.stoka, raw);
    next (p.kanslighet, raw);
    next (p.band, raw);
    next (p.tonhojd, raw);
    next (p.tid, raw);
    next (p.filter, raw);
    next (p.phraseBars, [] (float v) { return frasBars (truncatedIndex (v)); });
    next (p.kast, raw);
    next (p.kasttid, index);
    next (p.aterkoppling, raw);
    next (p.kastmorker, raw);
    for (auto& box : p.kastBox)
        next (box, flag);
    next (p.rum, raw);
    next (p.storlek, raw);
    next (p.rummorker, raw);
    next (p.ackord, index);
    next (p.tonart, index);
    next (p.avfrost, flag);
    next (p.frostlangd, index);
    next (p.isbildning, raw);
    next (p.slinga, raw);
    next (p.loopChannel, [] (float v) { return loopChannelFromRaw (v); });
    next (p.mix, raw);
    next (p.outGain, [] (float v) { return outGainFromDb (v); });
}
} // namespace drv
