// Every command-line tool answers --help and refuses an option it does not
// know, before it touches a file.

#include "TempFolder.h"
#include "tools/RenderRun.h"

#include <gtest/gtest.h>

TEST (ToolOptions, EveryToolAnswersHelpAndRefusesUnknownOptions)
{
    testfiles::TempFolder folder;
    const struct
    {
        const char* program;
        const char* firstOption; // one option its help must list
    } tools[] {
        { DRAVEL_RENDER_EXE, "--set ID=VALUE" },
        { DRAVEL_DEMO_LOOP_EXE, "--bars N" },
        { KRULLAN_TAIL_EXE, "--copy CHANNEL" },
        { DRAVEL_SCREENSHOT_EXE, "--lang sv|en" },
        { DRAVEL_PRESETS_EXE, "--vst3 FOLDER" },
    };
    for (const auto& tool : tools)
    {
        const auto name = juce::File (tool.program).getFileName();
        for (const auto* help : { "--help", "-h" })
        {
            // Run inside the empty folder: a tool that took --help for a file name would leave it there.
            const auto run = rendertest::runProgram ({ "env", "-C", folder.dir.getFullPathName(), tool.program, help });
            EXPECT_EQ (run.exitCode, 0) << name << " " << help;
            EXPECT_TRUE (run.output.startsWith ("usage: " + name)) << name << ": " << run.output;
            EXPECT_TRUE (run.output.contains (tool.firstOption)) << name << ": " << run.output;
            EXPECT_TRUE (run.output.contains ("--help")) << name;
        }
        const auto bad = rendertest::runProgram ({ "env", "-C", folder.dir.getFullPathName(), tool.program, "out.wav",
                                                   "--no-such-option" });
        EXPECT_NE (bad.exitCode, 0) << name;
        EXPECT_EQ (bad.output.trim(), name + ": unknown option --no-such-option (see --help)") << name;
        EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << name;
    }
}
