/*
 * Sets up the groove zone's MIDI button. The base DragOutButton's makeFile hook is pointed at
 * writeClip, so the clip file is written whenever the base needs it. onSaved turns a finished save
 * into a status line through onStatus, when one is set.
 */
#include "editor/GrooveMidiButton.h"

#include "core/PluginProcessor.h"
#include "groove/GrooveMidiFile.h"
#include "lang/Sprak.h"
#include "platform/MusicFolder.h"

GrooveMidiButton::GrooveMidiButton (DravelProcessor& processor) : trb::DragOutButton ("MIDI"), dravel (processor)
{
    setTooltip (sprak::tr ("Dra ut svängen som ett MIDI-klipp på en takt, eller klicka för att spara det."));
    makeFile = [this] { return writeClip(); };
    onSaved = [this] (const juce::File& file) {
        if (onStatus)
            onStatus (sprak::tr ("MIDI sparad: ") + file.getFileName());
    };
}

juce::File GrooveMidiButton::writeClip() const
{
    const auto groove = dravel.chosenGroove();
    // Only EGEN gets the time in its name, so each saved custom groove keeps its own file, while a
    // built-in DNA overwrites its earlier clip. The time's fields are separated by dots, which
    // createLegalFileName leaves in place.
    const bool custom = groove.name == "EGEN";
    const auto name = "DRAVEL " + groove.name
                      + (custom ? juce::Time::getCurrentTime().formatted (" %Y-%m-%d %H.%M.%S") : juce::String());
    const auto folder = platform::userMusicFolder().getChildFile ("Zandrek").getChildFile ("DRAVEL Groove");
    const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".mid");
    // The tempo is the engine's bpm at the moment of writing. A folder that can't be created and a
    // failed write both end in the status message and an empty File.
    if (folder.createDirectory() && drv::writeGrooveMidiFile (groove.pattern, dravel.getEngine().bpm.load(), name, file))
        return file;
    if (onStatus)
        onStatus (sprak::tr ("Kan inte skriva i sparmappen"));
    return {};
}
