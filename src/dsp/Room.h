#pragma once
// The room: five combs tuned to the notes of a chord, so the tail rings as a
// tone, feeding a four-line delay network that spreads it over both channels.
// Its input is mono (the high band after the freeze plus some of the echo);
// after six seconds of silence it stops computing and leaves its tail frozen
// in the lines until sound returns.
//
// The five combs are stepped side by side as lanes of one frame. Each comb
// writes its sample as many frames ahead of the shared read index as its
// length (rounded up), so the frame at the index holds every comb's older
// sample and the next frame every newer one: two contiguous loads read all
// five combs. A retuned comb has its lane rotated to its new length once.

#include "dsp/DelayBank.h"
#include "dsp/simd/Isa.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace drv
{
// The room's settings, each a plain parameter value.
struct RoomSettings
{
    int32_t ackord = 1;      // the combs' chord
    int32_t tonart = 9;      // on this key
    float storlek = 0.6f;    // size
    float rummorker = 0.5f;  // darkness
    float rum = 0.25f;       // the direct send
    float roomWeight = 0.0f; // the dial's weight on both sends
};

struct Room
{
    static constexpr int numCombs = 5;
    static constexpr int numLines = 4;
    static constexpr int combLanes = 8; // five combs and three idle lanes: one AVX register

    // Allocates and clears the nine lines, their damping states and the
    // silence counter; picks the kernel for the instruction set.
    void prepare (double sampleRate, simd::Isa isa);

    // Comb pitches from the chord on the key; feedback, damping and network
    // lengths from size and darkness; the sends from rum and roomWeight.
    void set (const RoomSettings& s)
    {
        tune (s.ackord, s.tonart);
        shape (s.storlek, s.rummorker, s.rum, s.roomWeight);
    }

    // The plain form, one sample: every comb read, then every comb written,
    // then the network read, summed and written, in the order each kernel
    // keeps for every sample of its runs.
    void step (float tapL, float tapR, float xL, float xR, float& outL, float& outR);

    // A block of the echo taps and the high band in, of the room out.
    struct Block
    {
        const float *tapL, *tapR, *xL, *xR;
        float *outL, *outR;
    };

    // n steps.
    void process (const Block& block, int n) { kernel.run (*this, block, n); }

    // After the six seconds: silence in gives zeros out and changes nothing.
    bool resting() const { return silentSamples > silenceLimit; }

    // n steps of combs and network.
    using Kernel = void (*) (Room&, const Block&, int n);
    simd::Picked<Kernel> kernel;

    // Comb frames: lane i of frame s holds what comb i wrote at frame
    // s − combSkew[i].
    std::vector<float> combRing;
    std::vector<float> combScratch; // one lane, for a rotation
    int32_t combMask = 0;
    int32_t combIndex = 0;
    int32_t combSkew[numCombs] {};
    float combLength[numCombs] {};
    alignas (32) float combT[combLanes] {}; // weight of the newer sample; 0 in idle lanes
    alignas (32) float combDamp[combLanes] {};

    DelayBank<numLines> lines;
    float lineLength[numLines] {};
    alignas (16) int32_t lineWhole[numLines] {}; // each length split as a DelayLine read splits it
    alignas (16) float lineT[numLines] {};
    alignas (16) float lineDamp[numLines] {};

    float combFeedback = 0.0f;
    float lineFeedback = 0.0f;
    float damping = 0.0f;   // d
    float echoSend = 0.0f;  // 0.15 · roomWeight
    float directSend = 0.0f; // 0.5 · rum · roomWeight
    int64_t silentSamples = 0;
    int64_t silenceLimit = 0;
    float rate = 48000.0f;

private:
    void tune (int32_t ackord, int32_t tonart);
    void shape (float storlek, float rummorker, float rum, float roomWeight);
    void setCombSkew (int comb, int32_t skew);
};

extern const simd::KernelSet<Room::Kernel> roomKernels;
} // namespace drv
