#include "editor/DravelContent.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ContentLayout.h"
#include "lang/Sprak.h"

DravelContent::DravelContent (DravelProcessor& p) : dravel (p)
{
    dnaBox.attach (dravel.parameterTree(), "dna");
    dnaBox.setTooltip (sprak::tr ("Groove-DNA som slagen svängs om till."));
    addAndMakeVisible (dnaBox);
    customButton.setButtonText (sprak::text ("EGEN…"));
    customButton.setTooltip (sprak::tr ("Dra in eller välj ett trumloop: DRAVEL plockar ut dess sväng till EGEN."));
    addAndMakeVisible (customButton);
}

void DravelContent::knob (Knob& k, const char* parameterId, const juce::String& labelText, juce::Colour colour,
                          const juce::String& tooltip)
{
    k.attachment.reset();
    k.labelText = labelText;
    auto& tree = dravel.parameterTree();
    k.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, k.slider);
    if (auto* parameter = tree.getParameter (parameterId))
        k.slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    k.repaint();
    k.slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    k.slider.setTooltip (tooltip);
    addAndMakeVisible (k);
}

void DravelContent::showStatus (const juce::String& message)
{
    statusMessage = message;
    statusTime = juce::Time::getMillisecondCounter();
    repaint();
}

void DravelContent::paint (juce::Graphics& g)
{
    g.fillAll (ArmColours::ground);
    if (juce::Time::getMillisecondCounter() - statusTime < 3000u)
        label (g, { 484, 356, 200, 14 }, statusMessage, ArmColours::sodium, 9.5f, juce::Justification::centredLeft);
}

void DravelContent::resized()
{
    dnaBox.setBounds (layout::dnaBox);
    customButton.setBounds (layout::customButton);
}
