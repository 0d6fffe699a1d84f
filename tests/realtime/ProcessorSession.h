#pragma once
// What the processor-level real-time and threading tests share: a play head
// that moves on, a folder of drum loops for the feed, and setting parameters
// by their real values.

#include "core/PluginProcessor.h"
#include "groove/DrumLoop.h"

#include "TempFolder.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace session
{
constexpr double rate = 48000.0;

struct MovingPlayHead : juce::AudioPlayHead
{
    // Written by the audio thread between blocks, read inside them.
    std::atomic<double> beat { 0.0 };
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (124.0);
        info.setPpqPosition (beat.load());
        info.setIsPlaying (true);
        return info;
    }
    void advance (int frames) { beat = beat.load() + 124.0 / 60.0 * frames / rate; }
};

// An eight-second mono loop of kicks and hats, 1, 2, 4 … kicks a bar.
inline juce::File writeLoop (const juce::File& dir, const juce::String& name, int kicksPerBar)
{
    std::vector<groovetest::Hit> hits;
    for (int b = 0; b < 4 * kicksPerBar; ++b)
        hits.push_back ({ b * 2.0 / kicksPerBar, 0.8f, b % 2 == 0 ? groovetest::Voice::kick : groovetest::Voice::hat });
    const auto samples = groovetest::render (hits, rate, 8.0);
    const auto file = dir.getChildFile (name + ".wav");
    testfiles::writeWav (file, samples, rate, 16);
    return file;
}

// A scratch folder holding `loops` loops, removed with it.
struct LoopFolder
{
    testfiles::TempFolder folder;
    const juce::File& dir = folder.dir;
    explicit LoopFolder (int loops)
    {
        for (int i = 0; i < loops; ++i)
            writeLoop (dir, "loop " + juce::String (i), 1 << i);
    }
};

inline void setReal (DravelProcessor& p, const char* id, float value)
{
    auto* param = p.parameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace session
