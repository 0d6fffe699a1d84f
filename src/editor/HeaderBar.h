#pragma once
// The strip across the top of the panel: the logo, the preset box,
// randomise-all and undo, the groove's DNA, "EGEN…" and its MIDI clip, the
// room's key, MIX and UT. It owns these controls and places them from the
// panel's layout; the panel answers what reaches beyond the processor (the
// logo's about overlay, the groove file chooser and its status line) through
// the controls' callbacks. Message thread only.

#include "editor/AboutOverlay.h"
#include "editor/GrooveMidiButton.h"
#include "editor/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DravelProcessor;

class HeaderBar : public juce::Component
{
public:
    explicit HeaderBar (DravelProcessor& processor);
    void resized() override;

    // The preset box names the preset while the sound is that preset, and
    // marks the name once anything a preset sets has moved away from it.
    void showPreset();
    // What the preset box shows once the sound has moved away from a preset.
    static juce::String changedPresetName (const juce::String& name);

    Logo logo;
    juce::ComboBox presetBox;
    juce::TextButton randomiseAllButton, undoButton;
    ParamCombo dnaBox, tonartBox;
    juce::TextButton customButton;
    GrooveMidiButton grooveMidiButton;
    Knob mixKnob, utKnob;

private:
    void buildPresetBox();

    DravelProcessor& dravel;
    // The preset the sound was last compared with, and whether it still is it.
    int shownPreset = -1;
    bool presetChanged = false;
};
