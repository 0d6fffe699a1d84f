/*
 * Turns choice indices into musical values through small fixed arrays, all read through one
 * template that clamps the index, so out-of-range automation yields the first or last entry.
 */
#include "params/ChoiceTables.h"

#include <algorithm>

namespace drv
{
namespace
{
template <typename T, int N>
T clampedLookup (const T (&table)[N], int index)
{
    // N is deduced from the array: with three entries, index 7 reads entry 2 and index -1 reads
    // entry 0.
    return table[std::clamp (index, 0, N - 1)];
}
} // namespace

int frasBars (int index)
{
    static constexpr int table[] { 4, 8, 16 };
    return clampedLookup (table, index);
}

double kastBeats (int index)
{
    static constexpr double table[] { 0.75, 0.75, 1.0, 1.5, 0.5 };
    return clampedLookup (table, index);
}

double kastBeatsR (int index)
{
    // "1/8 PUNKT" and "3/16" share the left time and differ only here.
    static constexpr double table[] { 0.75, 0.5, 1.0, 1.5, 0.5 };
    return clampedLookup (table, index);
}

int guldMinutes (int index)
{
    static constexpr int table[] { 5, 10, 20 };
    return clampedLookup (table, index);
}

const char* kastBoxId (int box)
{
    static constexpr const char* table[] { "kast_klick", "kast_tick", "kast_rost", "kast_ton", "kast_brus" };
    return clampedLookup (table, box);
}
} // namespace drv
