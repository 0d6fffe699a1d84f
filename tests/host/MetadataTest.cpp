// What hosts read about the built plug-ins before they load them: the LV2
// bundle's turtle files and the VST3 categories.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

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

    int choices = 0, withUnits = 0, switches = 0;
    for (const auto& block : parameterBlocks (ttl))
    {
        // A switch is a boolean (what hosts read on a parameter); port
        // properties and port groups belong to ports.
        if (block.contains ("rdfs:range atom:Bool"))
            ++switches;
        EXPECT_FALSE (block.contains ("lv2:portProperty") || block.contains ("pg:group")) << block;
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
    EXPECT_EQ (withUnits, 1);
}

// The LV2 reference validator, against the installed LV2 schemas. Six of its
// errors come from the framework's wrapper and are accepted as they stand:
// doap maintainer and release on a plug-in subject, the UI's noUserResize and
// options interface, and the state's Program key. Anything else fails.
TEST (BuiltMetadata, Lv2ValidatorFindsNothingButTheFrameworksFour)
{
    const auto validator = juce::File ("/usr/bin/lv2_validate");
    if (! validator.existsAsFile() || ! juce::File ("/usr/bin/sord_validate").existsAsFile())
        GTEST_SKIP() << "lv2_validate (lv2-dev, sordi) is not installed";

    const auto bundle = artefacts.getChildFile ("LV2/DRAVEL.lv2");
    juce::StringArray command { validator.getFullPathName() };
    for (const auto* file : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        command.add (bundle.getChildFile (file).getFullPathName());

    juce::ChildProcess run;
    ASSERT_TRUE (run.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = run.readAllProcessOutput();
    ASSERT_TRUE (output.contains ("Found ")) << output; // it ran to its summary

    // (message, a line of the triple it names) for each accepted error.
    std::vector<std::pair<juce::String, juce::String>> accepted {
        { "Subject not in domain <http://usefulinc.com/ns/doap#Project>", "http://usefulinc.com/ns/doap#maintainer" },
        { "Subject not in domain <http://usefulinc.com/ns/doap#Project>", "http://usefulinc.com/ns/doap#release" },
        { "Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>", "ui#noUserResize" },
        { "Object not in range <http://lv2plug.in/ns/lv2core#Feature>", "options#interface" },
    };

    // Each error is "error: <message>" followed by the lines of its triple.
    auto errors = juce::StringArray::fromTokens (output, "\n", "");
    int found = 0;
    for (int i = 0; i < errors.size(); ++i)
    {
        if (! errors[i].startsWith ("error: "))
            continue;
        ++found;
        juce::String triple;
        for (int j = i + 1; j < errors.size() && ! errors[j].startsWith ("error: ") && ! errors[j].startsWith ("Found "); ++j)
            triple << errors[j].trim() << "\n";
        const auto match = std::find_if (accepted.begin(), accepted.end(), [&] (const auto& a)
                                         { return errors[i].contains (a.first) && triple.contains (a.second); });
        if (match == accepted.end())
            ADD_FAILURE() << errors[i] << "\n" << triple;
        else
            accepted.erase (match);
    }
    // Every error the validator counted was read here.
    const auto summary = output.fromLastOccurrenceOf ("Found ", false, false);
    EXPECT_EQ (found, summary.getIntValue()) << summary;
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
