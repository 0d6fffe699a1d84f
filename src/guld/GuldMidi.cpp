// The MIDI side of the GULD export: the recorded note events of a selection,
// one track per lane.

#include "guld/GuldExport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace trb
{
namespace
{
// At 960 ticks a quarter, a sixteenth is 240 ticks, the unit addLane uses for note lengths.
constexpr int ticksPerQuarter = 960;

// The events starting inside [selStart, selEnd), oldest first, from the part
// of the event ring that has not been overwritten.
std::vector<GuldEvent> eventsIn (const GuldRecorder& recorder, uint64_t selStart, uint64_t selEnd)
{
    std::vector<GuldEvent> kept;
    // A ring that was never sized yields no events.
    if (recorder.events.size() != GuldRecorder::numEvents)
        return kept;
    const uint64_t total = recorder.eventsWritten.load (std::memory_order_acquire);
    // Only the newest numEvents writes survive. If numEvents were 4096 and total 5000, k runs 904
    // … 4999, oldest first.
    const uint64_t count = std::min<uint64_t> (total, GuldRecorder::numEvents);
    for (uint64_t k = total - count; k < total; ++k)
    {
        // The running write count modulo the ring size gives the slot that event was written to.
        const auto& e = recorder.events[static_cast<size_t> (k % GuldRecorder::numEvents)];
        if (e.pos >= selStart && e.pos < selEnd)
            kept.push_back (e);
    }
    return kept;
}

juce::MidiMessageSequence tempoTrack (double bpm)
{
    juce::MidiMessageSequence track;
    // The tempo event takes microseconds per quarter: at 120 bpm this is 60000000 / 120 = 500000.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (static_cast<int> (60000000.0 / bpm)));
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    return track;
}

// One lane's notes; returns how many were added.
int addLane (juce::MidiMessageSequence& track, const std::vector<GuldEvent>& events, int lane, uint64_t selStart,
             double ticksPerFrame)
{
    // Lanes map to MIDI channels 1 … 16, and lane 16 wraps back to channel 1.
    const int channel = lane % 16 + 1;
    int notes = 0;
    for (const auto& e : events)
    {
        if (e.lane != lane)
            continue;
        // eventsIn only keeps events at or after selStart, so this subtraction cannot wrap.
        const double on = static_cast<double> (e.pos - selStart) * ticksPerFrame;
        // A note lasts 90 % of its sixteenths at 240 ticks each, at least 30 ticks. Two sixteenths
        // give 432 ticks, zero sixteenths give 30.
        const double length = std::max (e.sixteenths * 240.0 * 0.9, 30.0);
        // The note number is folded into 0 … 127, and the velocity is capped at 127.
        const int note = e.note % 128;
        track.addEvent (juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (std::min<int> (e.velocity, 127)))
                            .withTimeStamp (on));
        track.addEvent (juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (0)).withTimeStamp (on + length));
        ++notes;
    }
    // This links each note-on to its note-off in the sequence.
    track.updateMatchedPairs();
    return notes;
}
} // namespace

GuldExport exportGuldMidi (const GuldRecorder& recorder, uint64_t selStart, uint64_t selEnd,
                           const juce::File& folder, const juce::String& productName, const MidiLanes& lanes)
{
    const auto events = eventsIn (recorder, selStart, selEnd);
    const double bpm = recorder.bpm.load();
    // At 120 bpm and 48000 Hz this is 120 × 960 / 60 / 48000 = 0.04, so a beat of 24000 frames
    // spans 960 ticks.
    const double ticksPerFrame = bpm * ticksPerQuarter / 60.0 / recorder.sampleRate;

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (tempoTrack (bpm));
    int notes = 0;
    for (int lane = 0; lane < lanes.count; ++lane)
    {
        juce::MidiMessageSequence track;
        // An empty name function falls back to the default lane name.
        const auto name = lanes.name ? lanes.name (lane) : defaultLaneName (lane);
        // Text meta type 3 is the track name.
        track.addEvent (juce::MidiMessage::textMetaEvent (3, name));
        notes += addLane (track, events, lane, selStart, ticksPerFrame);
        midi.addTrack (track);
    }
    // The tracks are built before the check, and the whole file is dropped when no lane got a
    // note.
    if (notes == 0)
        return {};

    const auto file = folder.getChildFile (guldFileName (productName, juce::Time::getCurrentTime(), ".mid"));
    return writeThenRename (file, [&] (const juce::File& temp) {
        juce::FileOutputStream stream (temp, 16384);
        if (! stream.openedOk())
            return false;
        // The 1 asks for a format-1, multi-track file. The stream is flushed before its status is
        // read, so a failed write of buffered bytes still counts.
        const bool ok = midi.writeTo (stream, 1);
        stream.flush();
        return ok && stream.getStatus().wasOk();
    });
}
} // namespace trb
