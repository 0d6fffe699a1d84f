/*
 * Backs dravel-render's preset and state options on a DravelProcessor. Presets are listed from
 * drv::presets() in family order, and a preset argument is resolved by presetchoice::find before
 * the processor applies the chosen index. Parameters print with their id, an English name looked
 * up in the sprak dictionary, and their value in real units. State files are read and written
 * relative to the working directory, and each call that can fail returns a one-line reason, or
 * nullopt on success.
 */
#include "RenderState.h"

#include "PresetChoice.h"
#include "lang/Sprak.h"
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
        // A family heading opens each run of presetsPerFamily presets, with a blank line before
        // every heading but the first, so the list must be ordered by family.
        if (i % drv::presetsPerFamily == 0)
            std::printf ("%s%s\n", i == 0 ? "" : "\n", list[i].family.c_str());
        std::printf ("%4zu  %s\n", i, list[i].name.c_str());
    }
}

void printParameters (DravelProcessor& p)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            std::printf ("%-14s %-20s %10.6g  %s\n", ranged->paramID.toRawUTF8(), englishName (*ranged).toRawUTF8(),
                         static_cast<double> (ranged->convertFrom0to1 (ranged->getValue())),
                         ranged->getCurrentValueAsText().toRawUTF8());
}

juce::String englishName (const juce::RangedAudioParameter& param)
{
    const auto swedish = param.getName (64);
    const auto& dictionary = sprak::karta();
    // The exact Swedish name is tried first; failing that, its capitalised form is looked up, and
    // only the first letter of the result stays capital, so a label "ABC DEF" prints as "Abc def".
    if (const auto found = dictionary.find (swedish.toStdString()); found != dictionary.end())
        return juce::String::fromUTF8 (found->second);
    // Otherwise as the editor labels it, in capitals.
    if (const auto label = dictionary.find (swedish.toUpperCase().toStdString()); label != dictionary.end())
    {
        const auto english = juce::String::fromUTF8 (label->second);
        return english.substring (0, 1) + english.substring (1).toLowerCase();
    }
    return swedish;
}

std::optional<juce::String> applyPresetArgument (DravelProcessor& p, const juce::String& nameOrIndex)
{
    const auto chosen = presetchoice::find (nameOrIndex);
    if (const auto* reason = std::get_if<juce::String> (&chosen))
        return *reason;
    p.applyPreset (std::get<int> (chosen));
    return std::nullopt;
}

std::optional<juce::String> readStateFile (DravelProcessor& p, const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return "cannot read " + file.getFullPathName();
    // restoreState takes an int size, so a block larger than INT_MAX is refused here rather than
    // truncated by the cast.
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
    // If either step fails, the part file is removed, so no stray file is left beside the
    // destination.
    if (! temp.replaceWithData (block.getData(), block.getSize()) || ! temp.moveFileTo (file))
    {
        temp.deleteFile();
        return "cannot write " + file.getFullPathName();
    }
    return std::nullopt;
}
} // namespace presetstate
