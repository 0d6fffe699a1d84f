#pragma once
// dravel-render's command line: every option is one row of one table (name,
// argument, help text, what it sets), so --help lists exactly what is parsed
// and a new option is one new row.

#include "CommandLine.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace renderoptions
{
struct Options
{
    juce::String input, output;
    int block = 512;
    double bpm = 124.0;
    bool bpmGiven = false; // --extract-groove then reads the loop at bpm
    double startBeat = 0.0;
    bool stopped = false;
    bool playHead = true;
    bool compensateLatency = true;
    double tailSeconds = 0.0;
    bool tailAuto = false;
    juce::StringArray sets; // "id=value"
    juce::String groove, extractGroove, grooveMidiOut;
    bool listPresets = false, printParams = false;
    juce::String preset, stateIn, stateOut;
    juce::StringArray feed;
    double silenceSeconds = 0.0;
    juce::String guldOut;
    double guldLastSeconds = 0.0; // 0: everything the recorder holds
    bool help = false;
};

// The options from the arguments, or a one-line reason they cannot be used.
// Paths stay as given; checking the files themselves is the caller's.
std::optional<juce::String> parse (const juce::StringArray& args, Options& into);

// The usage text with every option of the table.
juce::String usage();

using commandline::parseNumber;
} // namespace renderoptions
