/*
 * Checks the processor's parameter layout: how values are formatted as text, the dna choice list,
 * and that parameters and groups follow the table's order and sections.
 */
#include "core/PluginProcessor.h"
#include "dsp/DnaTable.h"
#include "params/ParameterLayout.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <set>

TEST (ParameterLayout, PercentRoundsTiesToEven)
{
    // Ties round to even: 0.015 is 1.5 % and gives 2, and 0.025 is 2.5 % and also gives 2.
    EXPECT_EQ (drv::percentText (0.015f), "2 %");
    EXPECT_EQ (drv::percentText (0.025f), "2 %");
    EXPECT_EQ (drv::percentText (0.6f), "60 %");
    EXPECT_EQ (drv::decibelText (0.0f), "0.0 dB");
    EXPECT_EQ (drv::decibelText (-24.0f), "-24.0 dB");
    EXPECT_EQ (drv::integerText (3.0f), "3");
}

TEST (ParameterLayout, EgenIsTheChoiceTheEngineTakesAsCustom)
{
    DravelProcessor p;
    auto* dna = dynamic_cast<juce::AudioParameterChoice*> (p.parameterTree().getParameter ("dna"));
    ASSERT_NE (dna, nullptr);
    // Eight choices agree with the table rule that a choice row ends at its last index, 7.
    ASSERT_EQ (dna->choices.size(), 8);
    EXPECT_EQ (dna->choices[drv::customDnaIndex], "EGEN");
    EXPECT_EQ (dna->choices[1], "909 SHUFFLE");
}

// Hosts index and automate by the flattened position, and take one group id
// as one unit: grouping must keep the table's order and never split a section.
TEST (ParameterLayout, GroupsKeepTheTableOrderAndEachSectionIsOneGroup)
{
    DravelProcessor p;
    const auto& table = drv::paramTable();
    const auto& params = p.getParameters();
    ASSERT_EQ (static_cast<size_t> (params.size()), table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Each flattened parameter must carry the id of the table row at the same position.
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[static_cast<int> (i)]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, table[i].id) << "#" << i;
    }

    std::set<juce::String> ids;
    // getSubgroups (true) includes nested groups, so a repeated id anywhere in the tree fails.
    for (const auto* group : p.getParameterTree().getSubgroups (true))
        EXPECT_TRUE (ids.insert (group->getID()).second) << group->getID();
    for (const auto& row : table)
    {
        if (row.section != nullptr)
        {
            EXPECT_EQ (ids.count (row.section->id), 1u) << row.id;
        }
    }
}
