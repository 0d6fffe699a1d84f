#pragma once
// The standalone window's clock controls, in its title bar: the source
// (the user's tempo, Link or JACK), the tempo field, TAP and a status line.
// Message thread; it polls the clock four times a second.

#include "standalone/StandaloneClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ClockBar : public juce::Component, private juce::Timer
{
public:
    explicit ClockBar (StandaloneClock& clock);
    ~ClockBar() override;

    // After every change the user makes, to save it.
    std::function<void()> onChange;
    // On every poll, for the window's own upkeep.
    std::function<void()> onPoll;

    void resized() override;

    static constexpr int preferredWidth = 350;

    juce::ComboBox& getSourceBox() { return sourceBox; }
    juce::Label& getTempoField() { return tempoField; }
    juce::TextButton& getTapButton() { return tapButton; }

private:
    void timerCallback() override;
    void showTempo();

    StandaloneClock& clock;
    juce::ComboBox sourceBox;
    juce::Label tempoField, statusLabel;
    juce::TextButton tapButton;
};
