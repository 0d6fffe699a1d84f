#pragma once
// dravel-render's feed: loading a folder of loops before rendering (waiting
// for the loader, which runs on the processor's worker pool) and reporting
// which loops played and where the transitions fell.

#include "core/PluginProcessor.h"

#include <optional>

namespace renderfeed
{
// Loads the paths (relative to the working directory) and waits for the
// loader; a one-line reason when nothing usable was found.
std::optional<juce::String> loadAndWait (DravelProcessor& p, const juce::StringArray& paths);

// Follows the feed mixer's published state block by block and prints every
// change with its bar on the host timeline and its time in the output file
// (the feed enters before the engine, so with latency compensation a bar's
// time in the file is its time on the timeline).
class Report
{
public:
    Report (double sampleRate, double bpm, double startBeat);

    // After the block ending at `endFrame` (frames since the render started).
    void afterBlock (DravelProcessor& p, juce::int64 endFrame);
    // The loops that played, with the bars each was heard for.
    void printSummary (DravelProcessor& p, juce::int64 endFrame) const;

private:
    juce::String nameOf (DravelProcessor& p, int index) const;
    double barAt (juce::int64 frame) const;
    void print (double bar, juce::int64 frame, const juce::String& what) const;

    double rate, bpm, startBeat;
    int current = -1, next = -1;
    double currentSince = 0.0;
    std::vector<std::pair<juce::String, double>> played; // name, bars heard
};
} // namespace renderfeed
