#pragma once
// drv::Engine: the whole effect chain, one stereo block in place at a time.
//
// Threads: process() runs on the audio thread only and never allocates, locks
// or waits; prepare() runs on the message thread while no block is processed.
// Other threads reach the engine only through the atomics below, the custom
// groove's two-slot exchange (writer fills the inactive slot, then flips the
// index; the engine reads the index once per block) and the View snapshot
// (sequence counter: odd while the engine writes it).

#include "dsp/DnaPattern.h"
#include "dsp/Params.h"
#include "dsp/View.h"

#include <atomic>
#include <cstdint>

namespace drv
{
class Engine
{
public:
    void prepare (double sampleRate);
    void process (const Params& params, double bpm, double beatPosition, bool playing,
                  float* left, float* right, int numSamples);

    // Analysis look-ahead plus tape centre; the output limiter adds 64 more.
    int latencySamples() const { return lookahead + tapeCentre; }
    int lookaheadSamples() const { return lookahead; }
    int tapeCentreSamples() const { return tapeCentre; }
    int maxShiftSamples() const { return maxShift; }
    float sampleRate() const { return rate; }

    // Any thread: the "KASTA NU" button.
    void requestThrowNow() { throwNow.store (true); }

    // Message thread: the writer side of the custom groove's two-slot exchange.
    void publishCustomGroove (const DnaPattern& pattern);

    const std::atomic<int32_t>& viewSequence() const { return viewSeq; }
    const View& viewStorage() const { return view; }

    std::atomic<double> bpm { 124.0 };
    std::atomic<bool> playing { false };

private:
    void publishView (double endBeat, bool isPlaying);

    std::atomic<bool> throwNow { false };
    float rate = 48000.0f;
    int32_t lookahead = 0;
    int32_t tapeCentre = 0;
    int32_t maxShift = 0;

    DnaPattern customSlots[2] {};
    std::atomic<int32_t> customActive { 0 };

    View view;
    std::atomic<int32_t> viewSeq { 0 };
};
} // namespace drv
