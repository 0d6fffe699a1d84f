#pragma once
// The groove zone's "MIDI" button: the groove DRAVEL plays now (its DNA or
// EGEN) leaves as a one-bar MIDI clip, dragged into a sequencer as GULD's
// recordings are, or saved into the Music folder with a click. Message thread.

#include "timeline/DragOutButton.h"

class DravelProcessor;

class GrooveMidiButton : public trb::DragOutButton
{
public:
    explicit GrooveMidiButton (DravelProcessor& processor);

    // Called with a short status (already translated) after a click or a failed write.
    std::function<void (const juce::String&)> onStatus;

    // Writes the clip into Music/Zandrek/DRAVEL Groove: a built-in DNA under
    // its name, EGEN under its name and the time, as it changes from loop to loop.
    juce::File writeClip() const;

private:
    DravelProcessor& dravel;
};
