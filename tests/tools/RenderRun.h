#pragma once
// Runs dravel-render as the separate program a user runs and collects what it prints.

#include <juce_core/juce_core.h>

namespace rendertest
{
struct RenderRun
{
    int exitCode = -1;
    juce::String output;
};

inline RenderRun runRender (const juce::StringArray& args)
{
    juce::StringArray command { DRAVEL_RENDER_EXE };
    command.addArray (args);
    juce::ChildProcess process;
    RenderRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}
} // namespace rendertest
