#pragma once
// The room: five combs tuned to the notes of a chord, so the tail rings as a
// tone, feeding a four-line delay network that spreads it over both channels.
// Its input is mono (the high band after the freeze plus some of the echo);
// after six seconds of silence it stops computing and leaves its tail frozen
// in the lines until sound returns.

#include "dsp/DelayBank.h"

#include <cstdint>

namespace drv
{
struct Room
{
    static constexpr int numCombs = 5;
    static constexpr int numLines = 4;

    // Allocates and clears the nine lines, their damping states and the
    // silence counter.
    void prepare (double sampleRate);

    // Per block: comb pitches from the chord (`ackord`) on the key (`tonart`).
    void tune (int32_t ackord, int32_t tonart);

    // Per block: feedback, damping and network lengths from `storlek` and
    // `rummorker`; the sends from `rum` and roomWeight.
    void shape (float storlek, float rummorker, float rum, float roomWeight);

    void step (float tapL, float tapR, float xL, float xR, float& outL, float& outR);

    // After the six seconds: silence in gives zeros out and changes nothing.
    bool resting() const { return silentSamples > silenceLimit; }

    // The lengths hold for a block, so their reads are split once per block.
    DelayBank<numCombs> combs;
    float combLength[numCombs] {};
    DelayLine::Split combRead[numCombs] {};
    float combDamp[numCombs] {};
    DelayBank<numLines> lines;
    float lineLength[numLines] {};
    DelayLine::Split lineRead[numLines] {};
    float lineDamp[numLines] {};

    float combFeedback = 0.0f;
    float lineFeedback = 0.0f;
    float damping = 0.0f;   // d
    float echoSend = 0.0f;  // 0.15 · roomWeight
    float directSend = 0.0f; // 0.5 · rum · roomWeight
    int64_t silentSamples = 0;
    int64_t silenceLimit = 0;
    float rate = 48000.0f;
};
} // namespace drv
