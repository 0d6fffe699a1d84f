// dravel-render's presets and state files, run as the separate program.

#include "tools/RenderRun.h"

#include <gtest/gtest.h>

using rendertest::runRender;

namespace
{
juce::String valueLine (const juce::String& printed, const juce::String& id)
{
    for (const auto& line : juce::StringArray::fromLines (printed))
        if (line.upToFirstOccurrenceOf (" ", false, false) == id)
            return line.fromFirstOccurrenceOf (" ", false, false).trim();
    return {};
}
} // namespace

TEST (RenderPresets, ListsTheFortyEightPresetsByFamily)
{
    const auto run = runRender ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    EXPECT_EQ (lines[0], "SNETT");
    EXPECT_EQ (lines[1], "   0  Svajig Golvbrunn");
    EXPECT_TRUE (lines.contains ("DUB"));
    EXPECT_TRUE (lines.contains ("   8  Kondens"));
    EXPECT_EQ (lines[lines.size() - 1], juce::String::fromUTF8 ("  47  Sista L\xc3\xa5ten"));
    EXPECT_EQ (lines.size(), 48 + 6 + 5);
}

TEST (RenderPresets, PresetSetAndStateFilesCarryOverWithoutRendering)
{
    const juce::TemporaryFile stateFile (".state");
    const auto path = stateFile.getFile().getFullPathName();
    const auto first = runRender ({ "--preset", "Kondens", "--set", "mix=0.3", "--print-params", "--state-out", path });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_EQ (valueLine (first.output, "dna"), "6  DETROIT");
    EXPECT_EQ (valueLine (first.output, "mix"), "0.3  30 %");
    EXPECT_EQ (valueLine (first.output, "kanslighet"), "0.6  60 %");

    const auto again = runRender ({ "--state-in", path, "--print-params" });
    ASSERT_EQ (again.exitCode, 0) << again.output;
    EXPECT_EQ (again.output, first.output);

    const auto byIndex = runRender ({ "--preset", "8", "--set", "mix=0.3", "--print-params" });
    EXPECT_EQ (byIndex.output, first.output);
}

TEST (RenderPresets, UnknownPresetsAndForeignStatesFail)
{
    const juce::TemporaryFile foreign (".state");
    ASSERT_TRUE (foreign.getFile().replaceWithText ("<DRAVEL/>"));
    const juce::StringArray cases[] {
        { "--preset", "48", "--print-params" },
        { "--preset", "Kondenz", "--print-params" },
        { "--state-in", foreign.getFile().getFullPathName(), "--print-params" },
        { "--state-in", "/no/such/file.state", "--print-params" },
    };
    for (const auto& args : cases)
    {
        const auto run = runRender (args);
        EXPECT_NE (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.startsWith ("dravel-render: ")) << run.output;
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
    }
}
