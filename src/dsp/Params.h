#pragma once
// The per-block parameter record: the engine's only input besides the clock.
// Filled on the audio thread at the start of every block; never shared.

#include <cstdint>

namespace drv
{
struct Params
{
    float dravel = 0.6f;
    int32_t dna = 3;
    float svang = 0.8f;
    float mangd = 0.6f;
    float stoka = 0.3f;
    float kanslighet = 0.6f;
    float band = 0.3f;
    float tonhojd = 0.3f;
    float tid = 0.3f;
    float filter = 0.25f;
    int32_t phraseBars = 8;
    float kast = 0.35f;
    int32_t kasttid = 0;
    float aterkoppling = 0.55f;
    float kastmorker = 0.5f;
    bool kastBox[5] { false, false, true, true, false }; // click, tick, voice, tone, noise
    float rum = 0.25f;
    float storlek = 0.6f;
    float rummorker = 0.5f;
    int32_t ackord = 1;
    int32_t tonart = 9;
    bool avfrost = false;
    int32_t frostlangd = 1;
    float isbildning = 0.15f;
    float slinga = 0.5f;
    int32_t loopChannel = 0;
    float mix = 1.0f;
    float outGain = 1.0f;
};
} // namespace drv
