#pragma once
// One-channel blocks through the stereo engine: each chunk of at most 2048
// frames is processed with a copy of itself as the right channel, at the beat
// position it would have had in one long block, and folded back to mono.

#include "dsp/Params.h"

#include <algorithm>

namespace drv
{
constexpr int monoChunkFrames = 2048;

template <typename EngineType>
void processMonoInChunks (EngineType& engine, const Params& params, double bpm, double beatPos, bool playing,
                          double sampleRate, float* left, int numSamples)
{
    float copy[monoChunkFrames];
    for (int k = 0; k < numSamples; k += monoChunkFrames)
    {
        const int m = std::min (monoChunkFrames, numSamples - k);
        std::copy (left + k, left + k + m, copy);
        const double pos = beatPos + bpm * k / 60.0 / sampleRate;
        engine.process (params, bpm, pos, playing, left + k, copy, m);
        for (int i = 0; i < m; ++i)
            left[k + i] = 0.5f * (left[k + i] + copy[i]);
    }
}
} // namespace drv
