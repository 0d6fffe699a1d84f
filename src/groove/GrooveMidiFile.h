#pragma once
// Grooves as MIDI files (message or worker thread): a one-bar clip written from
// a pattern, and a drum clip read as a groove. The conversion itself is
// GrooveMidi.h; this layer only reads and writes the Standard MIDI File.

#include "groove/GrooveMidi.h"

#include <juce_core/juce_core.h>

namespace drv
{
// .mid, .midi or .smf: read as a clip, not decoded as audio.
bool isMidiFile (const juce::File& file);

// The pattern as a format-0 file: track name, tempo, 4/4, then the notes
// (closed hi-hat, MIDI channel 10), exactly one bar long. Written beside the
// file and renamed over it only when complete; false when it could not be.
bool writeGrooveMidiFile (const DnaPattern& pattern, double bpm, const juce::String& name, const juce::File& file);

struct GrooveClip
{
    GrooveAnalysis analysis;
    const char* failure = nullptr; // why the file gave no notes (Swedish); then analysis is empty
};

// The note-ons of every track and channel, read at the file's first tempo
// (120 BPM when it names none) and bar lines of 4/4. A file that is not a
// MIDI file, has no notes, changes to another metre or counts time in SMPTE
// frames gives a failure.
GrooveClip readGrooveMidiFile (const juce::File& file);
} // namespace drv
