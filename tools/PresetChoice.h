#pragma once
// A preset named on the command line: by its index, or by its name without
// regard to case, diacritics, spacing or punctuation ("kondens", "Anga I
// Taket"), or by the start of one name. A name that fits several presets or
// none gets a one-line reason listing the nearest ones.

#include <juce_core/juce_core.h>

#include <variant>

namespace presetchoice
{
// The preset's index 0 … 47, or the reason none was chosen.
std::variant<int, juce::String> find (const juce::String& nameOrIndex);

// The name as it is compared: lower case, å ä ö and the other accented
// Latin letters as their base letter, words separated by one space.
juce::String fold (const juce::String& name);
} // namespace presetchoice
