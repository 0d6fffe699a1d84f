#include "params/Randomise.h"

#include "params/ParamIds.h"

#include <algorithm>
#include <cmath>

namespace drv
{
const std::vector<RandomLimit>& randomLimits()
{
    using K = RandomKind;
    // Never rolled by any group: `dravel` and `mix` (the user's overall
    // balance), `ut` (level jumps), `slinga` and `slingakanal` (the loop bus
    // another program listens to), `guldmin` (resizing would drop the
    // recording), `avfrost` (a held freeze) and `matning` (the feed level).
    static const std::vector<RandomLimit> table {
        // Below half a pattern's timing the groove disappears; far past it the hits smear.
        { section::svang.id, ids::svang, K::continuous, 0.5f, 1.05f },
        { section::svang.id, ids::mangd, K::continuous, 0.35f, 0.85f },
        { section::svang.id, ids::stoka, K::continuous, 0.1f, 0.55f },
        // Detection at its extremes misses hits or fires on everything.
        { section::svang.id, ids::kanslighet, K::continuous, 0.45f, 0.75f },

        { section::andning.id, ids::band, K::continuous, 0.1f, 0.55f },
        { section::andning.id, ids::tonhojd, K::continuous, 0.05f, 0.45f },
        { section::andning.id, ids::tid, K::continuous, 0.1f, 0.5f },
        { section::andning.id, ids::filter, K::continuous, 0.1f, 0.55f },
        { section::andning.id, ids::fras, K::index, 0.0f, 2.0f },

        { section::kast.id, ids::kast, K::continuous, 0.1f, 0.6f },
        // Clear of the top of the range, where the echoes pile up.
        { section::kast.id, ids::aterkoppling, K::continuous, 0.3f, 0.75f },
        { section::kast.id, ids::kastmorker, K::continuous, 0.2f, 0.8f },
        { section::kast.id, ids::kasttid, K::index, 0.0f, 4.0f },
        { section::kast.id, ids::kastKlick, K::index, 0.0f, 1.0f },
        { section::kast.id, ids::kastTick, K::index, 0.0f, 1.0f },
        { section::kast.id, ids::kastRost, K::index, 0.0f, 1.0f },
        { section::kast.id, ids::kastTon, K::index, 0.0f, 1.0f },
        { section::kast.id, ids::kastBrus, K::index, 0.0f, 1.0f },

        // A large send washes out the groove the rest of the chain builds.
        { section::rum.id, ids::rum, K::continuous, 0.05f, 0.45f },
        { section::rum.id, ids::storlek, K::continuous, 0.3f, 0.9f },
        { section::rum.id, ids::rummorker, K::continuous, 0.2f, 0.8f },
        { section::rum.id, ids::ackord, K::index, 0.0f, 4.0f },

        { section::frost.id, ids::frostlangd, K::index, 0.0f, 2.0f },
        // Icing is a seasoning: much more and every phrase starts frozen.
        { section::frost.id, ids::isbildning, K::continuous, 0.0f, 0.4f },

        // "AV" is left out: a roll should not switch the changes off.
        { section::matning.id, ids::byte, K::index, 0.0f, 2.0f },
        { section::matning.id, ids::overgang, K::index, 0.0f, 2.0f },
        { section::matning.id, ids::variation, K::continuous, 0.1f, 0.7f },

        // Only the whole-product roll changes the groove and the key. "EGEN"
        // is left out: there may be no custom groove to select.
        { "allt", ids::dna, K::index, 0.0f, 6.0f },
        { "allt", ids::tonart, K::index, 0.0f, 11.0f },
    };
    return table;
}

bool isRandomGroup (std::string_view group)
{
    if (group == "allt")
        return true;
    const auto& table = randomLimits();
    return std::any_of (table.begin(), table.end(), [group] (const RandomLimit& l) { return l.group == group; });
}

namespace
{
float draw (const RandomLimit& limit, float u)
{
    if (limit.kind == RandomKind::continuous)
        return limit.low + u * (limit.high - limit.low);
    const float steps = std::floor (u * (limit.high - limit.low + 1.0f));
    return std::min (limit.low + steps, limit.high);
}

// Throws need at least one box to pick from; with none on, the voice box,
// on in most presets, takes them.
void keepOneThrowBox (std::vector<ParamValue>& values)
{
    const auto isBox = [] (const ParamValue& v) { return std::string_view (v.id).rfind ("kast_", 0) == 0; };
    const bool anyBox = std::any_of (values.begin(), values.end(), isBox);
    const bool anyOn = std::any_of (values.begin(), values.end(),
                                    [&isBox] (const ParamValue& v) { return isBox (v) && v.value > 0.5f; });
    if (! anyBox || anyOn)
        return;
    for (auto& v : values)
        if (std::string_view (v.id) == ids::kastRost)
            v.value = 1.0f;
}
} // namespace

std::vector<ParamValue> randomise (std::string_view group, const std::function<float()>& uniform)
{
    std::vector<ParamValue> values;
    if (! isRandomGroup (group))
        return values;
    for (const auto& limit : randomLimits())
        if (group == "allt" || limit.group == group)
            values.push_back ({ limit.id, draw (limit, std::clamp (uniform(), 0.0f, 1.0f)) });
    keepOneThrowBox (values);
    return values;
}
} // namespace drv
