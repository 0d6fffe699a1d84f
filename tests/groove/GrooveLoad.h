#pragma once
// A groove file loaded through the processor as the editor loads it, waiting
// on the message loop for the answer.

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace groovetest
{
// Runs the message loop until the flag is set, or 30 s have passed.
inline bool waitFor (const bool& flag)
{
    for (int i = 0; i < 600 && ! flag; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return flag;
}

// The reason loadGroove gave: empty when the file became the groove.
inline juce::String loadAndWait (DravelProcessor& processor, const juce::File& file)
{
    juce::String reason = "not called";
    bool called = false;
    processor.loadGroove (file, [&] (const juce::String& failure) {
        reason = failure;
        called = true;
    });
    EXPECT_TRUE (waitFor (called));
    return reason;
}
// A file that cannot become the groove: how to make it, and the reason given.
struct Refused
{
    const char* name;
    std::function<void (const juce::File&)> make;
    const char* reason;
};

// Each case, made at `file` in turn, is refused with its reason and changes
// nothing: no groove, no undo step, the groove choice as it was.
inline void expectEachRefused (DravelProcessor& processor, const juce::File& file, const std::vector<Refused>& cases)
{
    auto& dna = *processor.parameterTree().getParameter ("dna");
    const float before = dna.getValue();
    for (const auto& c : cases)
    {
        c.make (file);
        EXPECT_EQ (loadAndWait (processor, file), juce::String::fromUTF8 (c.reason)) << c.name;
        EXPECT_FALSE (processor.hasUserGroove()) << c.name;
        EXPECT_FALSE (processor.canUndo()) << c.name;
        EXPECT_EQ (dna.getValue(), before) << c.name;
    }
}
} // namespace groovetest
