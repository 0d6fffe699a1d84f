#include "RenderState.h"

#include "params/Presets.h"

#include <cstdio>
#include <limits>

namespace presetstate
{
void listPresets()
{
    const auto& list = drv::presets();
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (i % drv::presetsPerFamily == 0)
            std::printf ("%s%s\n", i == 0 ? "" : "\n", list[i].family.c_str());
        std::printf ("%4zu  %s\n", i, list[i].name.c_str());
    }
}

void printParameters (DravelProcessor& p)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            std::printf ("%-14s %12.6g  %s\n", ranged->paramID.toRawUTF8(),
                         static_cast<double> (ranged->convertFrom0to1 (ranged->getValue())),
                         ranged->getCurrentValueAsText().toRawUTF8());
}

std::optional<juce::String> applyPresetArgument (DravelProcessor& p, const juce::String& nameOrIndex)
{
    int index = drv::findPreset (nameOrIndex.toStdString());
    if (index < 0 && nameOrIndex.length() <= 2 && nameOrIndex.isNotEmpty() && nameOrIndex.containsOnly ("0123456789"))
        index = nameOrIndex.getIntValue();
    if (index < 0 || index >= drv::numPresets)
        return "no preset named or numbered " + nameOrIndex + " (see --list-presets)";
    p.applyPreset (index);
    return std::nullopt;
}

std::optional<juce::String> readStateFile (DravelProcessor& p, const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return "cannot read " + file.getFullPathName();
    if (block.getSize() > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! p.restoreState (block.getData(), static_cast<int> (block.getSize())))
        return "not a valid DRAVEL state: " + file.getFullPathName();
    return std::nullopt;
}

std::optional<juce::String> writeStateFile (DravelProcessor& p, const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // Written beside the destination first, so a failed write never leaves half a state.
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".part");
    if (! temp.replaceWithData (block.getData(), block.getSize()) || ! temp.moveFileTo (file))
    {
        temp.deleteFile();
        return "cannot write " + file.getFullPathName();
    }
    return std::nullopt;
}
} // namespace presetstate
