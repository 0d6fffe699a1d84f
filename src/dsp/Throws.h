#pragma once
// Throws: single hits sent into a tempo-synced stereo dub echo. The decision
// is taken per described hit; a thrown hit opens a window in which a gate
// feeds the high band into two delay lines whose feedback is filtered,
// saturated and cross-fed, so the echo may ring on by itself but stays bounded.
//
// The throw-now flag is the one input written by another thread (the editor's
// button sets it); only the audio thread exchanges it back to false, here.

#include "dsp/DelayBank.h"
#include "dsp/FixedList.h"
#include "dsp/Params.h"
#include "dsp/RandomWalk.h"
#include "dsp/Smoothing.h"
#include "dsp/Svf.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace drv
{
struct ThrowWindow
{
    int64_t start = 0;
    int64_t end = 0;
};

// What the throw decision knows about one described hit.
struct ThrowHit
{
    int64_t step = 0; // nearest sixteenth
    int32_t box = 0;
    bool kick = false;
};

struct Throws
{
    static constexpr float maxFeedback = 0.9f;

    // Allocates and clears the lines, empties the windows, restarts the echo
    // wow and zeroes the feedback filters, the saturation's and the gate.
    void prepare (double sampleRate);

    // Per block: the chance and box switches, feedback filters and amount,
    // delay times, window length.
    void setBlock (const Params& params, double bpm, float throwWeight);

    // Chance weight of a throw by the hit's place in the bar and phrase.
    static float positionWeight (int64_t step);

    // Kick hits are never thrown and leave the flag alone; a hit that does not
    // qualify by chance consumes the flag.
    bool decide (const ThrowHit& hit, std::atomic<bool>& throwNow) const;

    // Appends a window of the block's length if one is free. A window whose
    // start has passed (its hit's box came late) is fed from the send kept
    // since then, into the places of the lines those samples would have
    // taken: the echo is the same as had it opened on time.
    void open (int64_t start);

    // A window may open late with this start, decided no later than `until`:
    // keep the send from its start on.
    void keepSend (int64_t from, int64_t until);

    // x is the pair after the freeze; the taps are the echo output.
    void step (float xL, float xR, int64_t now, float& tapL, float& tapR);
    // n steps, sample i at the time first + i.
    void process (const float* xL, const float* xR, int64_t first, int n, float* tapL, float* tapR);

    // True while the echo is provably silent whatever comes in: no window
    // open, the gate shut, the feedback filters at zero and nothing but
    // zeros written for a whole ring. Then a step only moves the wow on.
    bool resting() const
    {
        return zeroWrites >= lines.size() && windows.count == 0 && gate == 0.0f && low.atRest() && high.atRest()
               && isZero (presence.state) && isZero (emphasis.state) && isZero (air.state);
    }
    // n resting steps at once.
    void rest (int64_t n)
    {
        wow.skip (n);
        clock += n;
    }

    // Once per block: gate, filter and shaping states that are only residue
    // become exact zeros, so a decayed echo can rest.
    void settle();

    DelayBank<2> lines; // left, right
    FixedList<ThrowWindow, 32> windows;
    float gate = 0.0f;
    RandomWalk wow;
    StereoSvf low, high;
    OnePoleOf<Pair> presence, emphasis, air;
    Pair coef3k, coef15k;
    bool boxOn[5] {};
    float chance = 0.0f; // kast · throwWeight
    float feedback = 0.0f;
    float delayL = 0.0f, delayR = 0.0f;
    int64_t windowLength = 0;
    float rate = 48000.0f;
    float wowDepth = 0.0f;
    float maxDelay = 0.0f;
    int64_t zeroWrites = 0; // frames of exact zeros written in a row
    bool restWhenSilent = true; // false: always the full step (the plain form)
    // Feedback below the residue is written as 0, so a decayed echo leaves a
    // ring of exact zeros rather than circulating numerical dust.
    bool settleResidues = true;

private:
    Pair shapeFeedback (Pair taps);
    bool keeping (int64_t now) const { return now >= keepFrom && now < keepUntil; }
    void replay (int64_t start);

    // One sample of the send: the feedback written, the pair in, the gate
    // before its step and whether another window held it open.
    struct SentFrame
    {
        Pair feedback;
        Pair in;
        float gate = 0.0f;
        bool open = false;
    };
    std::vector<SentFrame> sent; // power-of-two ring, by sample clock
    int64_t keepFrom = 0, keepUntil = 0;
    int64_t clock = 0; // the sample the next step is at
};
} // namespace drv
