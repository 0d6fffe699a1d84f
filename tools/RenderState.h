#pragma once
// dravel-render's presets and saved states: listing and choosing presets,
// printing every parameter, and reading and writing state-block files. Each
// operation that can fail returns a one-line reason, or nothing on success.

#include "core/PluginProcessor.h"

#include <optional>

namespace presetstate
{
void listPresets();
void printParameters (DravelProcessor& p);

// A preset by its exact name or by its index 0 … 47.
std::optional<juce::String> applyPresetArgument (DravelProcessor& p, const juce::String& nameOrIndex);

// Paths are relative to the working directory.
std::optional<juce::String> readStateFile (DravelProcessor& p, const juce::String& path);
std::optional<juce::String> writeStateFile (DravelProcessor& p, const juce::String& path);
} // namespace presetstate
