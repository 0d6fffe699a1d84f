/*
 * Checks the parameter table against the engine's Params record through a fake tree of atomics.
 * The tests cover several rules: each row writes only its own bytes of the record, identifiers are
 * unique with defaults in range, and a tree at its defaults yields the record's own defaults. The
 * integer, decibel and switch conversions must also give fixed results. FakeTree hands ParamCache
 * the address of each identifier's atomic, and fillParams then reads those slots into a record.
 * The tree must therefore outlive every cache it builds.
 */
#include "params/ParamCache.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace
{
// One integer conversion: the raw tree value for an identifier and the whole number the record
// must then hold.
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

    // operator[] inserts any identifier not yet present, so every lookup gets an address. std::map
    // never moves its nodes, so the pointers the cache keeps stay valid for as long as the tree
    // lives.
    drv::ParamCache cache()
    {
        drv::ParamCache c;
        c.build ([this] (const char* id) { return &values[id]; });
        return c;
    }
};

// Sets every table identifier to 0, then sets the one under test to raw, and returns the record
// that fillParams writes from them.
drv::Params convert (const char* id, float raw)
{
    FakeTree tree;
    for (const auto& row : drv::paramTable())
        tree.values[row.id] = 0.0f;
    tree.values[id] = raw;
    drv::Params p;
    drv::fillParams (p, tree.cache());
    return p;
}

// Where each identifier must land in the record, written out here rather than
// taken from the table, so a row that fills the wrong field is caught.
struct Field
{
    const char* id;
    std::size_t offset;
    std::size_t size;
};

// Each Field is the byte span one identifier must own. KAST_BOX takes box n as n bytes past
// kastBox and sizeof (bool) wide.
#define FIELD(id, member) Field { id, offsetof (drv::Params, member), sizeof (drv::Params::member) }
#define KAST_BOX(id, box) Field { id, offsetof (drv::Params, kastBox) + (box), sizeof (bool) }

// 32 entries; together with the five identifiers in notInRecord they account for the 37 rows the
// uniqueness test counts.
const Field engineFields[] {
    FIELD ("dravel", dravel), FIELD ("dna", dna), FIELD ("svang", svang), FIELD ("mangd", mangd),
    FIELD ("stoka", stoka), FIELD ("kanslighet", kanslighet), FIELD ("band", band), FIELD ("tonhojd", tonhojd),
    FIELD ("tid", tid), FIELD ("filter", filter), FIELD ("fras", phraseBars), FIELD ("kast", kast),
    FIELD ("kasttid", kasttid), FIELD ("aterkoppling", aterkoppling), FIELD ("kastmorker", kastmorker),
    KAST_BOX ("kast_klick", 0), KAST_BOX ("kast_tick", 1), KAST_BOX ("kast_rost", 2), KAST_BOX ("kast_ton", 3),
    KAST_BOX ("kast_brus", 4), FIELD ("rum", rum), FIELD ("storlek", storlek), FIELD ("rummorker", rummorker),
    FIELD ("ackord", ackord), FIELD ("tonart", tonart), FIELD ("avfrost", avfrost), FIELD ("frostlangd", frostlangd),
    FIELD ("isbildning", isbildning), FIELD ("slinga", slinga), FIELD ("slingakanal", loopChannel),
    FIELD ("mix", mix), FIELD ("ut", outGain),
};
#undef FIELD
#undef KAST_BOX
} // namespace

TEST (ParamTable, EachParameterMovesExactlyItsOwnField)
{
    const std::set<std::string> notInRecord { "guldmin", "matning", "byte", "overgang", "variation" };
    std::set<std::string> filled;
    for (const auto& row : drv::paramTable())
    {
        if (row.fill == nullptr)
        {
            EXPECT_EQ (notInRecord.count (row.id), 1u) << row.id << " reaches no field of the record";
            continue;
        }
        const Field* field = nullptr;
        for (const auto& f : engineFields)
            if (std::strcmp (f.id, row.id) == 0)
                field = &f;
        ASSERT_NE (field, nullptr) << row.id;
        filled.insert (row.id);

        // Everything at the bottom of its range, then this one alone at the top.
        FakeTree tree;
        for (const auto& other : drv::paramTable())
            tree.values[other.id] = other.start;
        const auto cache = tree.cache();
        drv::Params before;
        drv::fillParams (before, cache);
        drv::Params after;
        // Copied byte for byte rather than filled afresh, so padding and every untouched field
        // start out identical.
        std::memcpy (&after, &before, sizeof (drv::Params));
        tree.values[row.id] = row.end;
        drv::fillParams (after, cache);

        const auto* a = reinterpret_cast<const unsigned char*> (&before);
        const auto* b = reinterpret_cast<const unsigned char*> (&after);
        bool ownMoved = false;
        for (std::size_t i = 0; i < sizeof (drv::Params); ++i)
        {
            // A byte may change only inside the field's span; ownMoved records that at least one
            // byte there did.
            const bool own = i >= field->offset && i < field->offset + field->size;
            if (a[i] == b[i])
                continue;
            EXPECT_TRUE (own) << row.id << " moved byte " << i;
            ownMoved = ownMoved || own;
        }
        EXPECT_TRUE (ownMoved) << row.id << " did not move its field";
    }
    // Each matched row was inserted once, so equality means no entry of engineFields is left
    // without a row that writes it.
    EXPECT_EQ (filled.size(), std::size (engineFields)) << "every field of the record has its parameter";
}

TEST (ParamTable, IdentifiersAreUniqueAndDefaultsLieInTheirRanges)
{
    std::set<std::string> ids;
    for (const auto& row : drv::paramTable())
    {
        EXPECT_TRUE (ids.insert (row.id).second) << row.id;
        EXPECT_LT (row.start, row.end) << row.id;
        EXPECT_GE (row.defaultValue, row.start) << row.id;
        EXPECT_LE (row.defaultValue, row.end) << row.id;
        // A choice's range runs over its indices, so eight choices need an end of 7.
        if (row.kind == drv::ParamKind::choice)
            EXPECT_EQ (row.end, static_cast<float> (row.choices.size() - 1)) << row.id;
    }
    EXPECT_EQ (ids.size(), 37u);
}

TEST (ParamCache, TheRecordsDefaultsAreTheParametersDefaults)
{
    // A tree at its defaults must give the record the engine starts with.
    FakeTree tree;
    for (const auto& row : drv::paramTable())
        tree.values[row.id] = row.defaultValue;
    drv::Params filled;
    // Zeroed first, so a field that fillParams skips cannot pass by already holding its
    // constructed default. Only field spans are compared, never padding.
    std::memset (&filled, 0, sizeof (filled));
    drv::fillParams (filled, tree.cache());
    drv::Params defaults;
    for (const auto& f : engineFields)
        EXPECT_EQ (std::memcmp (reinterpret_cast<const char*> (&filled) + f.offset,
                                reinterpret_cast<const char*> (&defaults) + f.offset, f.size),
                   0)
            << f.id;
}

TEST (ParamCache, IntegerConversionsFollowTheirTables)
{
    // Fractional raws truncate rather than round: dna 6.99 gives 6 and tonart 11.5 gives 11. fras
    // maps to 4, 8 or 16, so 0.9 gives 4 and 2.0 gives 16. slingakanal has its own pinned values:
    // 1.0 gives 0, 2.5 gives 2, and -3 and 7 clamp to 0 and 3.
    const ConversionCase cases[] {
        { "slingakanal", 0.4f, 0 }, { "slingakanal", 1.0f, 0 }, { "slingakanal", 2.5f, 2 },
        { "slingakanal", 4.0f, 3 }, { "slingakanal", 7.0f, 3 }, { "slingakanal", -3.0f, 0 },
        { "fras", 2.0f, 16 }, { "fras", -1.0f, 4 }, { "fras", 0.9f, 4 }, { "fras", 1.0f, 8 }, { "fras", 9.0f, 16 },
        { "dna", 6.99f, 6 }, { "kasttid", 3.7f, 3 }, { "ackord", 4.0f, 4 }, { "tonart", 11.5f, 11 },
    };
    for (const auto& c : cases)
    {
        const auto p = convert (c.id, c.raw);
        // Picks the record field for each identifier. Anything not named here falls through to
        // tonart, so a new identifier in cases needs its own branch.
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
    // Gain is 10^(dB/20): -24 dB gives 0.0631 and +6 dB gives 1.9953. -100 dB must give exactly 0,
    // not 10^-5.
    EXPECT_NEAR (convert ("ut", -24.0f).outGain, 0.0631f, 1.0e-4f);
    EXPECT_FLOAT_EQ (convert ("ut", 0.0f).outGain, 1.0f);
    EXPECT_NEAR (convert ("ut", 6.0f).outGain, 1.9953f, 1.0e-4f);
    EXPECT_EQ (convert ("ut", -100.0f).outGain, 0.0f);
}

TEST (ParamCache, SwitchesAreOnAboveOneHalf)
{
    // The switch threshold is strictly above 0.5, and kast_brus turns on box 4 alone.
    EXPECT_FALSE (convert ("avfrost", 0.5f).avfrost);
    EXPECT_TRUE (convert ("avfrost", 0.51f).avfrost);
    EXPECT_TRUE (convert ("kast_brus", 1.0f).kastBox[4]);
    EXPECT_FALSE (convert ("kast_brus", 1.0f).kastBox[3]);
}

TEST (ParamCache, MissingIdentifierKeepsTheRecordValue)
{
    // A lookup that finds nothing still leaves one slot per record field, 32 in all. fillParams
    // then leaves the record as constructed, and the expected values are those constructed ones.
    drv::ParamCache cache;
    cache.build ([] (const char*) { return nullptr; });
    ASSERT_EQ (cache.slots.size(), 32u);
    drv::Params p;
    drv::fillParams (p, cache);
    EXPECT_FLOAT_EQ (p.dravel, 0.6f);
    EXPECT_EQ (p.phraseBars, 8);
    EXPECT_TRUE (p.kastBox[2]);
}
