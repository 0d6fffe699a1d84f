#pragma once
// dravel-render's output file: the format follows the file's extension, and
// the finished file replaces its destination in one rename, so an existing
// file is either the old one or the whole new one, never missing or half.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace renderoutput
{
// The writer format for the destination's extension (.wav, .aif/.aiff,
// .flac), or null when there is none.
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& destination);

// A one-line reason when no file can be written at the destination: it is a
// folder, or its folder does not exist.
std::optional<juce::String> checkFolder (const juce::File& destination);

// The same for a render, which also needs a known extension.
std::optional<juce::String> checkDestination (const juce::File& destination);

// True when both name the same file (also through links); a path that does
// not exist yet is compared by its normalised form.
bool sameFile (const juce::File& a, const juce::File& b);

// Writes 24-bit audio next to the destination and renames it over it.
std::optional<juce::String> write (const juce::File& destination, const juce::AudioBuffer<float>& audio, double rate);
} // namespace renderoutput
