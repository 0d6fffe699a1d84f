/*
 * Shows and edits a StandaloneClock through a source menu, a tempo field, a TAP button and a
 * status label. Each user action calls the clock, then onChange so the window can save. A 4 Hz
 * timer lets the clock join JACK, refreshes the tempo and status, and then calls onPoll. The
 * controls keep no state of their own: every refresh reads back from the clock.
 */
#include "standalone/ClockBar.h"

#include "lang/Sprak.h"

namespace
{
// Combo item ids are the sources' order plus one.
int itemOf (drv::ClockSource source)
{
    return static_cast<int> (source) + 1;
}
} // namespace

ClockBar::ClockBar (StandaloneClock& c) : clock (c)
{
    sourceBox.addItem (sprak::tr ("EGET TEMPO"), itemOf (drv::ClockSource::internal));
    sourceBox.addItem ("LINK", itemOf (drv::ClockSource::link));
    sourceBox.addItem ("JACK", itemOf (drv::ClockSource::jack));
    // No notification here, so building the bar neither calls setSource nor triggers a save.
    sourceBox.setSelectedId (itemOf (clock.getSource()), juce::dontSendNotification);
    sourceBox.setTooltip (sprak::tr ("Klockan som DRAVEL följer: ett eget tempo, en Link-session eller JACK:s transport."));
    sourceBox.onChange = [this] {
        clock.setSource (static_cast<drv::ClockSource> (sourceBox.getSelectedId() - 1));
        showTempo();
        if (onChange)
            onChange();
    };

    tempoField.setEditable (true);
    tempoField.setJustificationType (juce::Justification::centred);
    tempoField.setTooltip (sprak::tr ("Tempo i BPM, 40 till 300."));
    tempoField.onTextChange = [this] {
        // Drops the " BPM" suffix and accepts a comma as the decimal point, so "128,5 BPM" becomes
        // 128.5. Text without a digit is ignored, and showTempo puts the clock's value back.
        const auto text = tempoField.getText().upToFirstOccurrenceOf (" ", false, false).trim();
        if (text.containsOnly ("0123456789.,") && text.containsAnyOf ("0123456789"))
        {
            clock.setTempo (text.replaceCharacter (',', '.').getDoubleValue());
            if (onChange)
                onChange();
        }
        showTempo();
    };

    tapButton.setButtonText (sprak::tr ("TAPPA"));
    tapButton.setTooltip (sprak::tr ("Knacka tempot: fyra slag räcker."));
    // Firing on mouse down rather than on release keeps the tap time close to the moment the user
    // pressed.
    tapButton.setTriggeredOnMouseDown (true);
    tapButton.onClick = [this] {
        clock.tap (juce::Time::getMillisecondCounterHiRes() / 1000.0);
        showTempo();
        if (onChange)
            onChange();
    };

    statusLabel.setFont (juce::Font (12.0f));
    for (auto* child : std::initializer_list<juce::Component*> { &sourceBox, &tempoField, &tapButton, &statusLabel })
        addAndMakeVisible (child);
    showTempo();
    startTimerHz (4);
}

ClockBar::~ClockBar() = default;

void ClockBar::resized()
{
    auto r = getLocalBounds();
    sourceBox.setBounds (r.removeFromLeft (100));
    r.removeFromLeft (4);
    tempoField.setBounds (r.removeFromLeft (70));
    r.removeFromLeft (4);
    tapButton.setBounds (r.removeFromLeft (52));
    r.removeFromLeft (4);
    statusLabel.setBounds (r);
}

void ClockBar::showTempo()
{
    // Skipped while the user types, so the timer does not overwrite an edit in progress.
    if (! tempoField.isBeingEdited())
        tempoField.setText (juce::String (clock.getTempo(), 1) + " BPM", juce::dontSendNotification);
}

void ClockBar::timerCallback()
{
    clock.update();
    // JACK is offered while the audio runs through it, and stays shown while chosen.
    sourceBox.setItemEnabled (itemOf (drv::ClockSource::jack),
                              clock.audioThroughJack() || clock.getSource() == drv::ClockSource::jack);
    showTempo();
    statusLabel.setText (clock.status(), juce::dontSendNotification);
    if (onPoll)
        onPoll();
}
