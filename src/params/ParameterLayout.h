#pragma once
// The host-visible parameters of the parameter table, in its order, and their text forms.

#include <juce_audio_processors/juce_audio_processors.h>

namespace drv
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The three value-to-text functions of the float parameters.
juce::String percentText (float value);
juce::String integerText (float value);
juce::String decibelText (float value);
} // namespace drv
