#pragma once
// ArmLnF: the product's dark look. The colour table sets the framework's parts;
// the overrides draw buttons, combo boxes and rotary knobs.

#include <juce_gui_basics/juce_gui_basics.h>

class ArmLnF : public juce::LookAndFeel_V4
{
public:
    ArmLnF();

    // The smallest type a button or box shrinks its text to.
    static constexpr float minimumSize = 10.5f;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    // One line, never squeezed or wrapped: the texts are made to fit the
    // button's text area, and anything longer ends in an ellipsis.
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    static juce::Rectangle<int> buttonTextArea (const juce::Button& button);
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    // Width the combo box's text has: its label less the label's border.
    static int comboTextWidth (const juce::ComboBox& box);
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider& slider) override;

    // Where a knob's value arc starts: the middle of the sweep for a range
    // around zero (an output level), the start otherwise.
    static float arcOrigin (const juce::Slider& slider, float startAngle, float endAngle);
};
