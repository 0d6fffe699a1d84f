#pragma once
// DravelContent: the main panel that fills the editor's 900 × 680 design space.
// It keeps nothing that must survive a rebuild: every value it shows comes
// from the parameters or the processor.

#include "editor/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DravelProcessor;

class DravelContent : public juce::Component
{
public:
    explicit DravelContent (DravelProcessor& processor);

    // Sets up one knob: attached to its parameter, reset to the parameter's
    // default on double-click, its value arc in `colour`.
    void knob (Knob& k, const char* parameterId, const juce::String& label, juce::Colour colour,
               const juce::String& tooltip);

    // A short message in the status line for three seconds (already translated).
    void showStatus (const juce::String& message);
    const juce::String& getStatus() const { return statusMessage; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    DravelProcessor& dravel;
    ParamCombo dnaBox;
    juce::TextButton customButton;
    juce::String statusMessage;
    juce::uint32 statusTime = 0;
};
