/*
 * Gives the host the plug-in's window: a new DravelEditor bound to this processor, which the
 * caller then owns.
 */
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* DravelProcessor::createEditor()
{
    return new DravelEditor (*this);
}
