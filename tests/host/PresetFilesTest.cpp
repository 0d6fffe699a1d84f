// The factory presets as VST3 hosts find them: the .vstpreset files that
// dravel-presets writes for make install, each loaded into the built VST3
// through the framework's VST3 hosting (the SDK's own preset reader), against
// DRAVEL's preset box in a processor of our own.

#include "BuiltPlugins.h"
#include "TempFolder.h"
#include "core/PluginProcessor.h"
#include "params/Presets.h"

#include <gtest/gtest.h>

namespace
{
using namespace builtplugins;

juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioProcessor& plugin)
{
    // The wrapper adds a host bypass of its own.
    juce::Array<juce::AudioProcessorParameter*> ours;
    for (auto* p : plugin.getParameters())
        if (p->getName (64) != "Bypass")
            ours.add (p);
    return ours;
}
} // namespace

TEST (BuiltPresetFiles, EachVstPresetGivesWhatThePresetBoxGivesAndKeepsLevelAndMix)
{
    testfiles::TempFolder folder;
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { DRAVEL_PRESETS_TOOL, "--vst3", folder.dir.getFullPathName() }));
    const auto output = tool.readAllProcessOutput();
    ASSERT_EQ (tool.getExitCode(), 0u) << output;

    auto plugin = load (Format::vst3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr) << "could not load the built VST3";
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto hosted = ownParameters (*plugin);
    DravelProcessor box;
    ASSERT_EQ (hosted.size(), box.getParameters().size());

    // Level and mix where a producer left them, in the box and in the host
    // (a block carries the host's change to the plug-in).
    const std::pair<const char*, float> kept[] { { "mix", 0.3f }, { "ut", -6.0f }, { "matning", 0.4f } };
    for (const auto& [id, value] : kept)
    {
        auto* param = box.parameterTree().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        hosted[param->getParameterIndex()]->setValueNotifyingHost (param->getValue());
    }
    buffer.clear();
    plugin->processBlock (buffer, midi);

    for (int i = 0; i < drv::numPresets; ++i)
    {
        const auto& preset = drv::presets()[static_cast<size_t> (i)];
        const auto file = folder.dir.getChildFile (juce::String::fromUTF8 (preset.family.c_str()))
                              .getChildFile (juce::String::fromUTF8 (preset.name.c_str()) + ".vstpreset");
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();

        box.applyPreset (i);
        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (plugin.get(), data)) << preset.name;
        for (int k = 0; k < hosted.size(); ++k)
            EXPECT_EQ (hosted[k]->getValue(), box.getParameters()[k]->getValue())
                << preset.name << ": " << box.getParameters()[k]->getName (64);
    }
    plugin->releaseResources();
}
