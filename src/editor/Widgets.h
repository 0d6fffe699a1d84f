#pragma once
// The small widgets the main panel is built from, and the two painters that
// draw captions and section panels. Every caption passes through sprak::tr at
// paint time, so a drawn text always follows the current language; a knob's
// value text does not (it is the parameter's own text).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

// Type heights at scale 1. The smallest still reads at the smallest window
// (0.75 of the design size), where 10.5 becomes about 5.5 px of cap height.
namespace typeSize
{
inline constexpr float small = 10.5f;  // knob labels, tags, captions, status lines
inline constexpr float value = 11.0f;  // a knob's value text
inline constexpr float title = 13.0f;  // card titles
} // namespace typeSize

// The bold font every caption is drawn in.
juce::Font labelFont (float size);
// Bold text of the given height, translated, without ellipsis.
void label (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float size,
            juce::Justification justification);

// A painted caption: what label() draws, kept as data so that the painter and
// the check that every text fits its box read the same list.
struct Caption
{
    juce::String text; // Swedish; translated when drawn and measured
    juce::Rectangle<int> area;
    juce::Colour colour;
    float size = typeSize::small;
    juce::Justification justification = juce::Justification::centredLeft;
};
void label (juce::Graphics& g, const Caption& caption);

// `text` as it fits `width` in `font`: whole, or cut with a trailing ellipsis.
// For texts the user names (file names); our own texts are made to fit.
juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, float width);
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

    static juce::Font labelFont() { return juce::Font (typeSize::small); }
    static juce::Font valueFont() { return juce::Font (typeSize::value, juce::Font::bold); }

    juce::Slider slider;
    juce::String labelText; // Swedish; translated when drawn
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// A choice box listing its parameter's choice texts.
class ParamCombo : public juce::ComboBox
{
public:
    // An unknown parameter leaves the box empty and unattached; a parameter
    // that is not a choice is attached without items. A choice named in
    // `shortForms` is listed by its short form.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                 const std::map<juce::String, juce::String>& shortForms = {});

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

// The hold button "AVFROST". Its background glows with the freeze; the word
// sits on a plate of its own so it reads on any glow, and the plate turns
// over (light, dark text) while the button is held, audio or not.
class FreezeButton : public juce::TextButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    struct Plate
    {
        juce::Colour fill, text;
    };
    static Plate plate (bool down);
    juce::Rectangle<float> plateArea() const;
};

// A titled section panel, drawn below the controls that lie on it.
class Card : public juce::Component
{
public:
    explicit Card (const juce::String& title = {}, const juce::String& subtitle = {});
    void paint (juce::Graphics& g) override;

    juce::String title, subtitle;
};
