#pragma once
// Where the timeline's Swedish texts meet the product's dictionary. Every text
// the timeline shows passes through here, so switching it to the language layer
// is one line.

#include <juce_core/juce_core.h>

namespace trb
{
inline juce::String tr (const juce::String& swedish)
{
    return swedish;
}

inline juce::String tr (const char* swedishUtf8)
{
    return tr (juce::String::fromUTF8 (swedishUtf8));
}
} // namespace trb
