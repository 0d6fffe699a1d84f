/*
 * Checks drv::randomise with an injected uniform source. It tests which identifiers each group
 * rolls, that every value stays within drv::randomLimits and reaches both ends, and what the
 * lowest and highest draws give. It also checks that unknown groups roll nothing. roll flattens
 * the returned list into a map by id, and limitOf finds a limit by linear search, returning
 * nullptr when there is none.
 */
#include "params/Randomise.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

namespace
{
std::map<std::string, float> roll (const char* group, const std::function<float()>& uniform)
{
    std::map<std::string, float> out;
    for (const auto& v : drv::randomise (group, uniform))
        out[v.id] = v.value;
    return out;
}

const drv::RandomLimit* limitOf (const std::string& id)
{
    for (const auto& l : drv::randomLimits())
        if (id == l.id)
            return &l;
    return nullptr;
}
} // namespace

TEST (Randomise, GroupsChangeExactlyTheirParameters)
{
    // A constant draw is enough here, since only which identifiers come back is compared.
    const auto constant = [] { return 0.5f; };
    const std::map<std::string, std::set<std::string>> expected {
        { "svang", { "svang", "mangd", "stoka", "kanslighet" } },
        { "andning", { "band", "tonhojd", "tid", "filter", "fras" } },
        { "kast", { "kast", "aterkoppling", "kastmorker", "kasttid", "kast_klick", "kast_tick", "kast_rost", "kast_ton",
                    "kast_brus" } },
        { "rum", { "rum", "storlek", "rummorker", "ackord" } },
        { "frost", { "frostlangd", "isbildning" } },
        { "matning", { "byte", "overgang", "variation" } },
    };
    std::set<std::string> union_;
    for (const auto& [group, ids] : expected)
    {
        std::set<std::string> got;
        for (const auto& [id, value] : roll (group.c_str(), constant))
            got.insert (id);
        EXPECT_EQ (got, ids) << group;
        union_.insert (ids.begin(), ids.end());
    }

    // allt rolls every group's identifiers plus dna and tonart. matning names a group but is not
    // among the identifiers that any roll changes.
    union_.insert ({ "dna", "tonart" });
    std::set<std::string> all;
    for (const auto& [id, value] : roll ("allt", constant))
        all.insert (id);
    EXPECT_EQ (all, union_);
    for (const char* untouched : { "dravel", "mix", "ut", "slinga", "slingakanal", "guldmin", "avfrost", "matning" })
        EXPECT_EQ (all.count (untouched), 0u) << untouched;
}

TEST (Randomise, ValuesStayInsideTheirLimitsAndReachBothEnds)
{
    // A fixed seed makes the 2000 rolls the same on every run.
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    const auto uniform = [&] { return dist (gen); };
    std::map<std::string, std::pair<float, float>> seen;
    for (int i = 0; i < 2000; ++i)
        for (const auto& [id, value] : roll ("allt", uniform))
        {
            const auto* limit = limitOf (id);
            ASSERT_NE (limit, nullptr);
            ASSERT_GE (value, limit->low) << id;
            ASSERT_LE (value, limit->high) << id;
            if (limit->kind == drv::RandomKind::index)
                ASSERT_EQ (value, static_cast<float> (static_cast<int> (value))) << id;
            auto& range = seen.try_emplace (id, value, value).first->second;
            range = { std::min (range.first, value), std::max (range.second, value) };
        }
    for (const auto& l : drv::randomLimits())
    {
        // at throws for an identifier that was never rolled, so allt must cover every limit. Over
        // the rolls, each identifier must come within 0.01 of both its ends.
        const auto& range = seen.at (l.id);
        EXPECT_NEAR (range.first, l.low, 0.01f) << l.id;
        EXPECT_NEAR (range.second, l.high, 0.01f) << l.id;
    }
}

TEST (Randomise, ExtremeDrawsStayInsideAndKeepOneThrowBox)
{
    // 0.99999994f is the largest float below 1, so kasttid stops at 4. With every draw at 0,
    // kast_rost is still expected on while kast_klick is off, and aterkoppling is expected at 0.3.
    const auto top = roll ("kast", [] { return 0.99999994f; });
    EXPECT_EQ (top.at ("kasttid"), 4.0f);
    EXPECT_EQ (top.at ("kast_brus"), 1.0f);

    const auto bottom = roll ("kast", [] { return 0.0f; });
    EXPECT_EQ (bottom.at ("kasttid"), 0.0f);
    EXPECT_EQ (bottom.at ("kast_klick"), 0.0f);
    EXPECT_EQ (bottom.at ("kast_rost"), 1.0f);
    EXPECT_FLOAT_EQ (bottom.at ("aterkoppling"), 0.3f);
}

TEST (Randomise, UnknownGroupsGiveNothing)
{
    // Neither a non-group identifier nor the empty string counts as a group, and rolling one
    // returns an empty list.
    EXPECT_FALSE (drv::isRandomGroup ("slinga"));
    EXPECT_FALSE (drv::isRandomGroup (""));
    EXPECT_TRUE (drv::isRandomGroup ("frost"));
    EXPECT_TRUE (roll ("slinga", [] { return 0.5f; }).empty());
}
