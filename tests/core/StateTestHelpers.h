#pragma once
// Small helpers for the state tests: reading a parameter's real value and
// handling state blocks as text.

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace statetest
{
// Randomise draws from the framework's shared generator. A test that rolls
// seeds it first, so every run rolls the same values, and each failure names
// the seed to replay with.
struct SeededRolls
{
    explicit SeededRolls (juce::int64 seed)
        : trace (__FILE__, __LINE__, "randomise rolls from seed " + std::to_string (seed))
    {
        juce::Random::getSystemRandom().setSeed (seed);
    }
    ::testing::ScopedTrace trace;
};

inline float real (DravelProcessor& p, const char* id)
{
    return p.parameterTree().getRawParameterValue (id)->load();
}

inline void setReal (DravelProcessor& p, const char* id, float value)
{
    auto* param = p.parameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline juce::MemoryBlock save (DravelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Gives the processor a feed of these paths the way a host does, through its
// own state with the files replaced; the loader finds them missing and keeps them.
inline void setFeedFiles (DravelProcessor& p, const juce::StringArray& files)
{
    const auto block = save (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    xml->setAttribute ("matningsfiler", files.joinIntoString ("\n"));
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    p.setStateInformation (edited.getData(), static_cast<int> (edited.getSize()));
    p.waitForFeedLoad (30000);
}

// The XML text inside a block, as written.
inline std::string xmlOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

// A well-formed block around any text: magic, length, text, zero.
inline juce::MemoryBlock wrap (const std::string& text)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}

inline std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    if (at != std::string::npos)
        text.replace (at, from.size(), to);
    return text;
}
} // namespace statetest
