#pragma once
// dravel-render's presets and saved states: listing and choosing presets,
// printing every parameter, and reading and writing state-block files. Each
// operation that can fail returns a one-line reason, or nothing on success.

#include "core/PluginProcessor.h"

#include <optional>

namespace presetstate
{
void listPresets();

// One line per parameter: its id (what hosts and saved states use), its
// English name, its value in real units and its text.
void printParameters (DravelProcessor& p);

// The parameter's name as the English editor shows it (hosts see the Swedish).
juce::String englishName (const juce::RangedAudioParameter& param);

// A preset by its index 0 … 47 or its name (see PresetChoice.h).
std::optional<juce::String> applyPresetArgument (DravelProcessor& p, const juce::String& nameOrIndex);

// Paths are relative to the working directory.
std::optional<juce::String> readStateFile (DravelProcessor& p, const juce::String& path);
std::optional<juce::String> writeStateFile (DravelProcessor& p, const juce::String& path);
} // namespace presetstate
