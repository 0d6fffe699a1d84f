#include "params/ChoiceTables.h"
#include "params/ParamCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
struct ConversionCase
{
    const char* id;
    float raw;
    int expected;
};

// Stand-in for the parameter tree: raw values by identifier.
struct FakeTree
{
    std::map<std::string, std::atomic<float>> values;

    drv::ParamCache cache()
    {
        drv::ParamCache c;
        c.build ([this] (const char* id) { return &values[id]; });
        return c;
    }
};

drv::Params convert (const char* id, float raw)
{
    FakeTree tree;
    for (auto* known : drv::ParamCache::ids)
        tree.values[known] = 0.0f;
    tree.values[id] = raw;
    drv::Params p;
    drv::fillParams (p, tree.cache());
    return p;
}
} // namespace

TEST (ParamCache, IntegerConversionsFollowTheirTables)
{
    const ConversionCase cases[] {
        { "slingakanal", 0.4f, 0 }, { "slingakanal", 1.0f, 0 }, { "slingakanal", 2.5f, 2 },
        { "slingakanal", 4.0f, 3 }, { "slingakanal", 7.0f, 3 }, { "slingakanal", -3.0f, 0 },
        { "fras", 2.0f, 16 }, { "fras", -1.0f, 4 }, { "fras", 0.9f, 4 }, { "fras", 1.0f, 8 }, { "fras", 9.0f, 16 },
        { "dna", 6.99f, 6 }, { "kasttid", 3.7f, 3 }, { "ackord", 4.0f, 4 }, { "tonart", 11.5f, 11 },
    };
    for (const auto& c : cases)
    {
        const auto p = convert (c.id, c.raw);
        const int got = std::strcmp (c.id, "slingakanal") == 0 ? p.loopChannel
                      : std::strcmp (c.id, "fras") == 0        ? p.phraseBars
                      : std::strcmp (c.id, "dna") == 0         ? p.dna
                      : std::strcmp (c.id, "kasttid") == 0     ? p.kasttid
                      : std::strcmp (c.id, "ackord") == 0      ? p.ackord
                                                               : p.tonart;
        EXPECT_EQ (got, c.expected) << c.id << " raw " << c.raw;
    }
}

TEST (ParamCache, OutputGainFromDecibels)
{
    EXPECT_NEAR (convert ("ut", -24.0f).outGain, 0.0631f, 1.0e-4f);
    EXPECT_FLOAT_EQ (convert ("ut", 0.0f).outGain, 1.0f);
    EXPECT_NEAR (convert ("ut", 6.0f).outGain, 1.9953f, 1.0e-4f);
    EXPECT_EQ (convert ("ut", -100.0f).outGain, 0.0f);
}

TEST (ParamCache, SwitchesAreOnAboveOneHalf)
{
    EXPECT_FALSE (convert ("avfrost", 0.5f).avfrost);
    EXPECT_TRUE (convert ("avfrost", 0.51f).avfrost);
    EXPECT_TRUE (convert ("kast_brus", 1.0f).kastBox[4]);
    EXPECT_FALSE (convert ("kast_brus", 1.0f).kastBox[3]);
}

TEST (ParamCache, MissingIdentifierKeepsTheRecordValue)
{
    drv::ParamCache cache;
    cache.build ([] (const char*) { return nullptr; });
    ASSERT_EQ (cache.slots.size(), 32u);
    drv::Params p;
    drv::fillParams (p, cache);
    EXPECT_FLOAT_EQ (p.dravel, 0.6f);
    EXPECT_EQ (p.phraseBars, 8);
    EXPECT_TRUE (p.kastBox[2]);
}

TEST (ChoiceTables, LookupsClampToTheirEnds)
{
    EXPECT_EQ (drv::frasBars (-5), 4);
    EXPECT_EQ (drv::frasBars (7), 16);
    EXPECT_DOUBLE_EQ (drv::kastBeats (1), 0.75);
    EXPECT_DOUBLE_EQ (drv::kastBeatsR (1), 0.5);
    EXPECT_DOUBLE_EQ (drv::kastBeats (99), 0.5);
    EXPECT_EQ (drv::guldMinutes (2), 20);
    EXPECT_STREQ (drv::kastBoxId (-1), "kast_klick");
    EXPECT_STREQ (drv::kastBoxId (4), "kast_brus");
}
