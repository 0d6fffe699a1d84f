#include "dsp/Engine.h"

#include <cmath>

namespace drv
{
void Engine::prepare (double sampleRate)
{
    rate = static_cast<float> (sampleRate);
    lookahead = static_cast<int32_t> (std::lround (0.040 * sampleRate));
    tapeCentre = static_cast<int32_t> (std::lround (0.010 * sampleRate));
    maxShift = lookahead - static_cast<int32_t> (0.008 * sampleRate);
}

void Engine::publishCustomGroove (const DnaPattern& pattern)
{
    const auto inactive = 1 - customActive.load();
    customSlots[inactive] = pattern;
    customActive.store (inactive);
}

void Engine::process (const Params&, double newBpm, double beatPosition, bool isPlaying,
                      float*, float*, int numSamples)
{
    bpm.store (newBpm);
    playing.store (isPlaying);
    const double beatsPerSample = newBpm / 60.0 / rate;
    publishView (beatPosition + numSamples * beatsPerSample - latencySamples() * beatsPerSample, isPlaying);
}

void Engine::publishView (double endBeat, bool isPlaying)
{
    viewSeq.fetch_add (1, std::memory_order_acq_rel);
    view.beat = static_cast<float> (endBeat);
    view.playing = isPlaying;
    viewSeq.fetch_add (1, std::memory_order_acq_rel);
}
} // namespace drv
