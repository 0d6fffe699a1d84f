#pragma once
// The small widgets the main panel is built from, and the two painters that
// draw captions and section panels. Every caption passes through sprak::tr at
// paint time, so a drawn text always follows the current language; a knob's
// value text does not (it is the parameter's own text).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Bold text of the given height, translated, without ellipsis.
void label (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float size,
            juce::Justification justification);
// A rounded section panel with its title (and subtitle) in a header strip.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle);

// A rotary control with its label and value text under it. DravelContent::knob
// attaches it to a parameter.
class Knob : public juce::Component
{
public:
    Knob();
    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Slider slider;
    juce::String labelText; // Swedish; translated when drawn
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// A choice box listing its parameter's choice texts.
class ParamCombo : public juce::ComboBox
{
public:
    // An unknown parameter leaves the box empty and unattached; a parameter
    // that is not a choice is attached without items.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

private:
    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;
};

// A switch bound to a bool parameter; its owner sets text, colour and tooltip.
class ParamToggle : public juce::TextButton
{
public:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;
};

// A die that rolls a new face on every click; its owner's click handler then
// randomises a group.
class DiceButton : public juce::Button
{
public:
    explicit DiceButton (const juce::String& tooltip);
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Colour accent;
    int face = 5;
};

// A caption that ignores the mouse.
class Tag : public juce::Component
{
public:
    explicit Tag (const juce::String& text = {});
    void paint (juce::Graphics& g) override;

    juce::String text;
};

// A titled section panel, drawn below the controls that lie on it.
class Card : public juce::Component
{
public:
    explicit Card (const juce::String& title = {}, const juce::String& subtitle = {});
    void paint (juce::Graphics& g) override;

    juce::String title, subtitle;
};
