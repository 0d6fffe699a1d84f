/*
 * Reads and writes Standard MIDI Files for grooves through JUCE, leaving the conversion to
 * GrooveMidi.h. Writing builds one track of meta events and short closed hi-hat notes from
 * grooveToNotes, sorts it, and saves it through trb::writeThenRename. Reading checks in turn that
 * the file exists, is small enough, parses with a tick-based time format and has only 4/4
 * signatures. It then gathers the note-ons of every track and passes them with the ticks per
 * quarter and the first tempo to grooveFromNotes. Each failed check returns at once with one of
 * the message constants and an empty analysis.
 */
#include "groove/GrooveMidiFile.h"

#include "guld/GuldExport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace drv
{
namespace
{
// Shown by the editor, which translates them.
const char* const unreadable = "Kan inte läsa filen";
const char* const noNotes = "Inga noter i filen";
const char* const notFourFour = "Takten är inte 4/4";
const char* const tooLong = "Loopen är för lång";

// A drum clip is a few kilobytes; a song's worth is far under this.
constexpr juce::int64 maxClipBytes = 4 << 20;
// Each written note lasts 60 ticks, a quarter of a step.
constexpr int hiHat = 42, drumChannel = 10, noteTicks = grooveTicksPerStep / 4;

double firstTempo (const juce::MidiFile& midi)
{
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    // With no tempo event, 120 BPM is taken.
    if (tempos.getNumEvents() == 0)
        return 120.0;
    // Sorting puts the earliest tempo event first.
    tempos.sort();
    const double secondsPerQuarter = tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote();
    return secondsPerQuarter > 0.0 ? 60.0 / secondsPerQuarter : 120.0;
}

bool allFourFour (const juce::MidiFile& midi)
{
    juce::MidiMessageSequence signatures;
    midi.findAllTimeSigEvents (signatures);
    for (const auto* e : signatures)
    {
        int numerator = 0, denominator = 0;
        e->message.getTimeSignatureInfo (numerator, denominator);
        if (numerator != 4 || denominator != 4)
            return false;
    }
    return true;
}
} // namespace

bool isMidiFile (const juce::File& file)
{
    return file.hasFileExtension (".mid;.midi;.smf");
}

bool writeGrooveMidiFile (const DnaPattern& pattern, double bpm, const juce::String& name, const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, name));
    // Microseconds per quarter note: 120 BPM gives 500000.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (static_cast<int> (std::lround (60000000.0 / std::clamp (bpm, 40.0, 300.0)))));
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    for (const auto& n : grooveToNotes (pattern))
    {
        const auto velocity = static_cast<juce::uint8> (n.velocity);
        // Timestamps are ticks, as the file is written at grooveTicksPerQuarter.
        track.addEvent (juce::MidiMessage::noteOn (drumChannel, hiHat, velocity).withTimeStamp (n.tick));
        // A note starting at tick 3800 would end at 3860; capping it at 3840 keeps the clip
        // exactly one bar.
        const double off = std::min (n.tick + noteTicks, static_cast<double> (grooveTicksPerBar));
        track.addEvent (juce::MidiMessage::noteOff (drumChannel, hiHat).withTimeStamp (off));
    }
    track.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (grooveTicksPerBar));
    // The end-of-track event was added before sorting, so sorting puts it after the notes.
    track.sort();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (grooveTicksPerQuarter);
    midi.addTrack (track);
    return trb::writeThenRename (file, [&] (const juce::File& temp) {
               juce::FileOutputStream stream (temp);
               if (! stream.openedOk())
                   return false;
               // The second argument is the MIDI file type, 0 here.
               const bool ok = midi.writeTo (stream, 0);
               stream.flush();
               return ok && stream.getStatus().wasOk();
           })
        .written();
}

GrooveClip readGrooveMidiFile (const juce::File& file)
{
    GrooveClip clip;
    if (! file.existsAsFile())
    {
        clip.failure = unreadable;
        return clip;
    }
    // The size is checked before reading so an oversized file is never parsed.
    if (file.getSize() > maxClipBytes)
    {
        clip.failure = tooLong;
        return clip;
    }
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    // A negative time format counts SMPTE frames, which have no beats to read steps on.
    if (! stream.openedOk() || ! midi.readFrom (stream, false) || midi.getTimeFormat() <= 0)
    {
        clip.failure = unreadable;
        return clip;
    }
    if (! allFourFour (midi))
    {
        clip.failure = notFourFour;
        return clip;
    }

    std::vector<GrooveNote> notes;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (e->message.isNoteOn())
                notes.push_back ({ e->message.getTimeStamp(), e->message.getVelocity() });
    if (notes.empty())
    {
        clip.failure = noNotes;
        return clip;
    }
    // Timestamps stay in ticks, so the time format, positive here, is the ticks per quarter; the
    // tempo is clamped to 40 … 300 BPM.
    clip.analysis = grooveFromNotes (std::move (notes), midi.getTimeFormat(), std::clamp (firstTempo (midi), 40.0, 300.0));
    return clip;
}
} // namespace drv
