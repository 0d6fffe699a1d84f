#pragma once
// Reswing: every described hit of the high band is moved in time toward the
// block's groove pattern and re-levelled toward its accents. The moves are a
// variable read delay on the reswing lines, which run `lookahead` samples
// behind the input so a hit can move earlier as well as later. A new read
// delay is reached by a 14 ms equal-power crossfade from the position in
// force; an event that leaves the read delay where it is starts no crossfade
// and only steers the gain, so at rest the band passes straight through.
//
// Audio thread only.

#include "dsp/DelayBank.h"
#include "dsp/DelayLine.h"
#include "dsp/DnaPattern.h"
#include "dsp/FixedList.h"
#include "dsp/simd/Isa.h"

#include <cstdint>

namespace drv
{
struct OnsetRecord;

struct ShiftEvent
{
    int64_t start = 0; // sample clock
    float shift = 0.0f; // samples, positive = later
    float gain = 1.0f;
    float fadeStep = 0.0f; // crossfade advance per sample
};

// The block's swing: the groove, its amounts and the grid, set once per block.
struct ReswingSettings
{
    DnaPattern pattern;
    float svang = 0.0f;
    float mangd = 0.0f;
    float stoka = 0.0f;
    float swingWeight = 0.0f;
    bool playing = false;
    double samplesPerSixteenth = 0.0;
};

class Reswing
{
public:
    // Also picks the read's kernel for the instruction set. `chunk`: the most
    // writes a block read may come after; the lines keep that many more.
    void prepare (double sampleRate, int32_t lookaheadSamples, int32_t maxShiftSamples, int32_t chunk, simd::Isa isa);

    void set (const ReswingSettings& s) { settings = s; }

    void write (float highL, float highR) { lines.write ({ highL, highR }); }

    // Takes the reswing decision for a record whose timing was just described:
    // fills its step, shift and mark shift and appends its event.
    void decide (OnsetRecord& record, float averageStrength, int64_t now,
                 const DelayLine& analysisMid);

    // For a record whose decision waits until it can be told from a kick:
    // a read moved earlier goes back to rest before the hit reaches it, so
    // a kick is neither moved nor heard twice (once early, once on its own
    // time) if its decision comes after that read passed it.
    void holdAtRest (const OnsetRecord& record, int64_t now);

    // A decided hit that proved a kick after its move was placed: the read
    // goes back to rest before the hit reaches it, and the record keeps no
    // move. False, and nothing changes, where that is too late.
    bool takeBack (OnsetRecord& record, int64_t now);
    // The latest age of the record's hit at which takeBack can still succeed.
    int64_t lastRestAge (const OnsetRecord& record) const;

    // The age at which a new record's timing must be described so that its
    // move, or the return from the move in force, can still crossfade before
    // the hit reaches the earlier of the two reads: at most `describeAge`,
    // earlier for hits that move (or follow a hit moved) far ahead.
    int32_t decisionAge (const OnsetRecord& record, int32_t describeAge, int64_t now) const;

    // Applies due events and reads the crossfaded, gained pair.
    void read (int64_t now, float& outL, float& outR)
    {
        const float none = 0.0f;
        readKernel.run (*this, now, 1, 0, &none, &outL, &outR);
    }

    // The reads of the n samples from clock `first` on, each plus add[i],
    // taken once the lines hold those samples' writes and `ahead` more: each
    // read reaches as much further back as it came early, so it returns what
    // it would have in step with the writes. Nothing the reads change is
    // looked at before them (a decision looks only at the last event pushed,
    // or the delay it left, which is the same), so the whole chunk's
    // decisions may come first.
    void read (int64_t first, int n, int ahead, const float* add, float* outL, float* outR)
    {
        readKernel.run (*this, first, n, ahead, add, outL, outR);
    }

    // The band's delay while no hit is moved: the lines run `lookahead` behind,
    // and a read after the write returns the sample written one less before.
    int32_t restLatency() const { return lookahead - 1; }

    // True when a read of silent lines gives zeros and moves nothing: no
    // event waits, no crossfade runs and the gain has settled where a step
    // toward 1 no longer moves it.
    bool resting() const
    {
        return events.empty() && crossfade >= 1.0f && rampCounter == 0 && gain + (1.0f - gain) * backCoef == gain;
    }

    // How far a hit rises above the 40 ms before it, 0 … 1.
    float clarity (const OnsetRecord& record, int64_t now, const DelayLine& analysisMid) const;

    ReswingSettings settings;
    FixedList<ShiftEvent, 32> events;
    DelayBank<2> lines; // left, right
    float oldDelay = 0.0f;
    float newDelay = 0.0f;
    DelayLine::Split newSplit; // newDelay split once, when it changes
    float crossfade = 1.0f;
    float gain = 1.0f;
    float gainTarget = 1.0f;
    int32_t rampCounter = 0;

    using ReadKernel = void (*) (Reswing&, int64_t first, int n, int ahead, const float* add, float* outL, float* outR);
    simd::Isa kernelSet() const { return readKernel.isa; }

private:
    friend struct ReswingRead;
    simd::Picked<ReadKernel> readKernel;

    float plannedShift (const OnsetRecord& record, float& dev, float& m) const;
    float shiftInForce() const;
    // Appends the event that moves the read to `shift` for the record's hit.
    void append (const OnsetRecord& record, int64_t now, float shift, float gain);

    int32_t lookahead = 0;
    int32_t maxShift = 0;
    int32_t leadSamples = 0;
    int32_t attackGuard = 0; // the part of a hit a crossfade keeps off
    int64_t lastAttack = 0;  // the last decided hit's attack, and its move
    float lastShift = 0.0f;
    int32_t fadeSamples = 0;
    int32_t shortestFade = 0;
    double datingError = 0.0; // how far a refined attack time may be off: 0.75 ms
    float activeStep = 0.0f;
    int32_t rampLength = 0;
    int32_t clarityWindow = 0;
    float crossfadeStep = 0.0f;
    float towardCoef = 0.0f;
    float backCoef = 0.0f;
};
extern const simd::KernelSet<Reswing::ReadKernel> reswingReadKernels;
} // namespace drv
