// What hosts read about the built plug-ins before they load them: the LV2
// bundle's turtle files and the VST3 categories.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
const juce::File artefacts { DRAVEL_ARTEFACTS };

// The parameter blocks of dsp.ttl: each starts at a "plug:" subject line and
// ends at the " ." that closes it.
juce::StringArray parameterBlocks (const juce::String& ttl)
{
    juce::StringArray blocks;
    for (int at = ttl.indexOf ("\nplug:"); at >= 0; at = ttl.indexOf (at + 1, "\nplug:"))
    {
        const int end = ttl.indexOf (at, " .\n");
        if (end < 0)
            break;
        const auto block = ttl.substring (at + 1, end);
        if (block.contains ("a lv2:Parameter"))
            blocks.add (block);
    }
    return blocks;
}

double numberAfter (const juce::String& block, const juce::String& key)
{
    return block.fromFirstOccurrenceOf (key, false, false).trimStart().getDoubleValue();
}
} // namespace

// Every choice's scale points carry the choice index itself (its range is the
// real one), so a host stores the choice the user picked.
TEST (BuiltMetadata, Lv2ScalePointsSwitchesUnitsAndClassAreWhatHostsNeed)
{
    const auto ttl = artefacts.getChildFile ("LV2/DRAVEL.lv2/dsp.ttl").loadFileAsString();
    ASSERT_TRUE (ttl.isNotEmpty());
    EXPECT_TRUE (ttl.contains ("a lv2:DelayPlugin"));

    int choices = 0, withUnits = 0, switches = 0, menus = 0;
    for (const auto& block : parameterBlocks (ttl))
    {
        // A switch is a boolean (what hosts read on a parameter); port
        // properties belong to ports, so only the choices keep the menu mark.
        if (block.contains ("rdfs:range atom:Bool"))
        {
            ++switches;
            EXPECT_FALSE (block.contains ("lv2:portProperty")) << block;
        }
        else if (block.contains ("lv2:portProperty lv2:enumeration"))
        {
            ++menus;
        }
        if (block.contains ("units:unit"))
        {
            ++withUnits;
            EXPECT_TRUE (block.contains ("rdfs:label \"Ut\"") && block.contains ("units:db")) << block;
        }
        if (! block.contains ("lv2:scalePoint"))
            continue;
        ++choices;
        const double lo = numberAfter (block, "lv2:minimum"), hi = numberAfter (block, "lv2:maximum");
        juce::Array<double> values;
        for (int at = block.indexOf ("rdf:value"); at >= 0; at = block.indexOf (at + 1, "rdf:value"))
            values.add (numberAfter (block.substring (at), "rdf:value"));
        ASSERT_GE (values.size(), 2) << block;
        EXPECT_EQ (hi - lo, values.size() - 1) << block;
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], lo + i) << block;
    }
    // Nine choices and six switches.
    EXPECT_EQ (choices, 15);
    EXPECT_EQ (switches, 6);
    EXPECT_EQ (menus, 9);
    EXPECT_EQ (withUnits, 1);
}

TEST (BuiltMetadata, Vst3CategoriesReadBackAsAnEffect)
{
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, artefacts.getChildFile ("VST3/DRAVEL.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->category, "Fx|Delay");
    EXPECT_FALSE (found[0]->isInstrument);
}
