/*
 * Loads the built DRAVEL plug-in, as VST3 or LV2, through the framework's plug-in format manager
 * from the artefacts folder fixed at build time. load gathers matching descriptions, returns null
 * when none is found, and otherwise instantiates the first at the given rate and block size. A
 * creation error is reported as a test failure.
 */
#pragma once
// The built VST3 and LV2, found and loaded with the framework's own plug-in
// hosting classes, as a DAW loads them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace builtplugins
{
enum class Format
{
    vst3,
    lv2
};

inline const juce::File artefacts { DRAVEL_ARTEFACTS };

inline std::unique_ptr<juce::AudioPluginInstance> load (Format format, double rate, int block)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* f : manager.getFormats())
    {
        if (format == Format::vst3 && f->getName() == "VST3")
            f->findAllTypesForFile (found, artefacts.getChildFile ("VST3/DRAVEL.vst3").getFullPathName());
        if (format == Format::lv2 && f->getName() == "LV2")
        {
            f->searchPathsForPlugins (juce::FileSearchPath (artefacts.getChildFile ("LV2").getFullPathName()), true, false);
            // LV2 plug-ins are looked up by URI after the search path is scanned, not by file.
            f->findAllTypesForFile (found, DRAVEL_LV2_URI);
        }
    }
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = manager.createPluginInstance (*found[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

inline const char* name (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}
} // namespace builtplugins
