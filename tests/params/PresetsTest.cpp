/*
 * Checks the factory preset list. It must hold 48 presets, and three of them are spot-checked
 * against literal values to four decimals. Every preset must carry the same 22 identifiers in one
 * order, with values in range. The test also checks the variant rules of two runs of presets and
 * lookup by exact name.
 */
#include "params/Presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A preset to compare: its position in the list, its expected family and name, and one value per
// identifier of valueOrder.
struct CheckPreset
{
    int index;
    const char* family;
    const char* name;
    std::vector<float> values; // in the list's identifier order
};

const std::vector<CheckPreset> checkPresets {
    { 0, "SNETT", "Svajig Golvbrunn",
      { 3, 0.535f, 0.8508f, 0.6833f, 0.5379f, 0.431f, 0.3248f, 0.3628f, 0.3033f, 0.3001f, 0.5794f, 0.1619f, 0.4497f,
        0, 1, 9, 0.225f, 0, 0, 1, 1, 0 } },
    { 8, "DUB", "Kondens",
      { 6, 0.7491f, 0.5139f, 0.3131f, 0.1143f, 0.2573f, 0.3292f, 0.2509f, 0.4471f, 0.5123f, 0.7815f, 0.5683f, 0.8832f,
        0, 0, 9, 0.1001f, 0, 0, 1, 1, 1 } },
    { 47, "HELA LÅTEN", "Sista Låten",
      { 6, 0.7026f, 0.6731f, 0.4538f, 0.3334f, 0.4125f, 0.2527f, 0.3248f, 0.4431f, 0.1894f, 0.5332f, 0.2211f, 0.5932f,
        1, 1, 8, 0.1626f, 0, 0, 1, 1, 0 } },
};

// The 22 identifiers every preset carries, in this order; values[13] is kasttid and values[15] is
// tonart.
const std::vector<std::string> valueOrder { "dna", "dravel", "svang", "mangd", "stoka", "band", "tonhojd", "tid",
                                            "filter", "kast", "aterkoppling", "rum", "storlek", "kasttid", "ackord",
                                            "tonart", "isbildning", "kast_klick", "kast_tick", "kast_rost", "kast_ton",
                                            "kast_brus" };
} // namespace

TEST (Presets, CheckPresetsMatchToFourDecimals)
{
    const auto& list = drv::presets();
    ASSERT_EQ (list.size(), 48u);
    for (const auto& check : checkPresets)
    {
        SCOPED_TRACE (check.name);
        const auto& p = list[static_cast<size_t> (check.index)];
        EXPECT_EQ (p.family, check.family);
        EXPECT_EQ (p.name, check.name);
        ASSERT_EQ (p.values.size(), check.values.size());
        for (size_t i = 0; i < p.values.size(); ++i)
        {
            EXPECT_EQ (p.values[i].id, valueOrder[i]);
            // A tolerance of 0.5e-4 is half of the fourth decimal, so the literals must match once
            // rounded to four places.
            EXPECT_NEAR (p.values[i].value, check.values[i], 0.5e-4) << p.values[i].id;
        }
    }
}

TEST (Presets, EveryPresetHasTheSameIdentifiersAndValuesInRange)
{
    for (const auto& p : drv::presets())
    {
        SCOPED_TRACE (p.name);
        ASSERT_EQ (p.values.size(), valueOrder.size());
        for (size_t i = 0; i < p.values.size(); ++i)
        {
            EXPECT_EQ (p.values[i].id, valueOrder[i]);
            EXPECT_GE (p.values[i].value, 0.0f);
            // tonart entries may reach 11; every other entry is held to 0 through 7.
            EXPECT_LE (p.values[i].value, valueOrder[i] == "tonart" ? 11.0f : 7.0f);
        }
    }
}

TEST (Presets, VariantRulesForKeyPatternAndThrowTime)
{
    const auto& list = drv::presets();
    const float keys[] = { 9, 2, 7, 0, 5, 10, 3, 8 };
    // Presets 0 to 7 take their tonart from keys in turn and have dna 3, except the eighth, which
    // has 4. Presets 32 to 39 have kasttid 0 for their fourth and eighth, and 4 otherwise.
    for (int v = 0; v < 8; ++v)
    {
        const auto& snett = list[static_cast<size_t> (v)];
        EXPECT_EQ (snett.values[15].value, keys[v]);
        EXPECT_EQ (snett.values[0].value, v == 7 ? 4.0f : 3.0f);
        const auto& trumbuss = list[static_cast<size_t> (32 + v)];
        EXPECT_EQ (trumbuss.values[13].value, v == 3 || v == 7 ? 0.0f : 4.0f);
    }
}

TEST (Presets, FindByNameAndKeepList)
{
    EXPECT_EQ (drv::findPreset ("Kondens"), 8);
    EXPECT_EQ (drv::findPreset ("Sista Låten"), 47);
    // Lookup is exact and case-sensitive, and -1 means not found.
    EXPECT_EQ (drv::findPreset ("kondens"), -1);
    EXPECT_TRUE (drv::isKeptByPresets ("mix"));
    EXPECT_TRUE (drv::isKeptByPresets ("variation"));
    EXPECT_FALSE (drv::isKeptByPresets ("kanslighet"));
}
