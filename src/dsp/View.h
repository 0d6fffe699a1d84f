#pragma once
// What the engine shows the editor: hit marks, levels, freeze state and the
// macro weights. Written by the audio thread at the end of every block through
// a Seqlock; copied by the message thread (see DravelProcessor::readView).

#include <cstdint>

namespace drv
{
struct HitMark
{
    float beat = 0.0f;     // beats on the host's timeline
    float shift = 0.0f;    // in beats, positive = later
    uint8_t box = 0;       // 0 click, 1 tick, 2 voice, 3 tone, 4 noise
    uint8_t kick = 0;      // protected as kick or sub
    uint8_t thrown = 0;    // sent to the throw delay
    uint8_t ghost = 0;     // an added ghost note
    float strength = 0.0f; // onset level at detection; 0.3 for ghosts
};

struct View
{
    static constexpr int numHits = 48;

    HitMark hits[numHits] {};
    int32_t hitWrite = 0;
    float beat = 0.0f;
    float inLevel = 0.0f;
    float outLevel = 0.0f;
    float freezeLevel = 0.0f;
    int32_t freezeState = 0;
    float swingWeight = 0.0f;
    float motionWeight = 0.0f;
    float throwWeight = 0.0f;
    float roomWeight = 0.0f;
    float loopWeight = 0.0f;
    float iceWeight = 0.0f;
    bool playing = false;
    bool loopBusActive = false;
};
} // namespace drv
