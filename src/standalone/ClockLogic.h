#pragma once
// The standalone application's own clock: which source it follows, tap tempo,
// and JACK's bar/beat/tick position in the quarter-note beats the processor
// reads. Plain arithmetic, no JUCE and no clock reads, so every rule is tested
// with made-up times; StandaloneClock.h puts it on the audio thread.

#include <array>
#include <optional>
#include <string>

namespace drv
{
// internal: a tempo typed or tapped in the window, on the processor's own beat
// counter (as before, at any tempo); link: an Ableton Link session, only ever
// on the user's word; jack: JACK's transport, when the audio runs through JACK.
enum class ClockSource
{
    internal,
    link,
    jack,
};

// The word a source is saved as in the settings file, and back: anything
// unknown reads as internal, so no damaged file turns Link on.
const char* clockSourceKey (ClockSource source);
ClockSource clockSourceFromKey (const std::string& key);

constexpr double minClockBpm = 40.0, maxClockBpm = 300.0, defaultClockBpm = 124.0;
// A tempo for the window's field: a usable one within the range, else the default.
double usableClockTempo (double bpm);

// Taps on a button: the tempo is the line fitted through the last eight taps'
// times (least squares, so one early or late tap moves it far less than it
// moves the gap it ends). A pause of more than two seconds starts a new count.
class TapTempo
{
public:
    // A tap at `seconds` on any steady clock; the tempo the taps give, or
    // nothing until a second tap. Tempi outside 40 … 300 BPM are held at the range.
    std::optional<double> tap (double seconds);
    int taps() const { return count; }

    static constexpr double resetSeconds = 2.0;

private:
    std::array<double, 8> times {};
    int count = 0;
};

// Start and stop from a shared transport (Link's or JACK's): one that has
// never run is taken as nobody's, and the standalone plays on as it always
// has; once it has been seen running, its starts and stops are followed.
class SharedTransport
{
public:
    bool playing (bool transportRunning)
    {
        seenRunning = seenRunning || transportRunning;
        return transportRunning || ! seenRunning;
    }

private:
    bool seenRunning = false;
};

// JACK's position as a timebase master states it (jack_position_t's BBT
// fields): bar and beat count from 1, the beat is a 1/beatType note.
struct BarBeatTick
{
    int bar = 1, beat = 1, tick = 0;
    double beatsPerBar = 4.0, beatType = 4.0, ticksPerBeat = 1920.0, beatsPerMinute = 120.0;
};

struct QuarterPosition
{
    double bpm = 0.0; // quarter notes per minute
    double beats = 0.0; // quarter notes since bar 1, beat 1
};

// Nothing when the fields cannot be a position (a zero or negative measure).
std::optional<QuarterPosition> quartersOf (const BarBeatTick& bbt);
} // namespace drv
