#pragma once
// The logo in the panel's top left, and the overlay about the product family
// that a click on it opens; any click on the overlay closes it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Logo : public juce::Component
{
public:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
};

class AboutOverlay : public juce::Component
{
public:
    // The product line, shown under the title and in the footer.
    static juce::String productLine();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    // The panel's top-left corner for the overlay's current size.
    juce::Point<int> panelOrigin() const { return { (getWidth() - 680) / 2, (getHeight() - 520) / 2 }; }

    juce::String product { "DRAVEL" };
    juce::String line;
};
