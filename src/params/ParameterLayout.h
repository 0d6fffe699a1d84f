#pragma once
// The 37 host-visible parameters, in their fixed order, and their text forms.

#include <juce_audio_processors/juce_audio_processors.h>

namespace drv
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The three value-to-text functions of the float parameters.
juce::String percentText (float value);
juce::String integerText (float value);
juce::String decibelText (float value);

constexpr int numParameters = 37;
} // namespace drv
