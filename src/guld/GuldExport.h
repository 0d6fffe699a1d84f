#pragma once
// Turning a stretch of the GULD recording into a file (message thread).
//
// The writers read the recorder without a lock while the audio thread goes on
// writing it; they never write to it, so a failed export loses nothing that was
// recorded. A file appears under its final name complete or not at all: it is
// written under a hidden temporary name in the same folder and renamed over any
// earlier file of that name.

#include "dsp/GuldRecorder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace trb
{
// What an export produced: the written file, or no file and a short reason
// (Swedish, for the caller to translate). No file and no reason means there
// was nothing to write (an empty selection, no notes).
struct GuldExport
{
    juce::File file;
    juce::String failure;
    bool written() const { return file != juce::File(); }
};

// The save folder: Music/Zandrek/<product> GULD, created when missing. A folder
// that cannot be created is left for the writers to report.
juce::File guldFolder (const juce::String& productName);

// "<product> GULD 2025-01-31 21.05.09" + extension, from the local time.
juce::String guldFileName (const juce::String& productName, juce::Time when, const juce::String& extension);

// The selection clipped to what the recording still holds: frames from the
// oldest kept one up to the frames written. Empty when nothing overlaps.
FrameRange keptPart (const GuldRecorder& recorder, uint64_t selStart, uint64_t selEnd);

// Writes `target` through write(temp), where temp is a hidden file beside it,
// then renames temp over target in one step. On any failure target is left as
// it was, temp is removed, and the result says why in a few words.
GuldExport writeThenRename (const juce::File& target, const std::function<bool (const juce::File& temp)>& write);

// Frames first … end − 1 as a 24-bit stereo WAV at the recording's rate, at
// exactly `file`.
GuldExport writeGuldWavFile (const GuldRecorder& recorder, FrameRange frames, const juce::File& file);

// The kept part of the selection as a WAV named from the product and the time.
GuldExport exportGuldWav (const GuldRecorder& recorder, uint64_t selStart, uint64_t selEnd,
                          const juce::File& folder, const juce::String& productName);

// "Spår 1", "Spår 2", …: a lane's track name unless the owner names it.
juce::String defaultLaneName (int lane);

struct MidiLanes
{
    int count = 1;
    std::function<juce::String (int lane)> name = defaultLaneName;
};

// The recorded note events starting in [selStart, selEnd) as a format-1 MIDI
// file: track 0 the tempo and 4/4, then one named track per lane. No file when
// the selection holds no note.
GuldExport exportGuldMidi (const GuldRecorder& recorder, uint64_t selStart, uint64_t selEnd,
                           const juce::File& folder, const juce::String& productName, const MidiLanes& lanes);
} // namespace trb
