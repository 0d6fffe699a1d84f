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
#include "dsp/simd/Isa.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace drv
{
// The throws' settings, each a plain parameter value.
struct ThrowsSettings
{
    bool boxOn[5] {};      // kastBox: click, tick, voice, tone, noise
    float chance = 0.0f;   // kast · throwWeight
    float darkness = 0.5f; // kastmorker
    float feedback = 0.0f; // aterkoppling
    int32_t time = 0;      // kasttid
    double bpm = 124.0;

    static ThrowsSettings of (const Params& params, double bpm, float throwWeight);
};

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

// The echo's feedback path: band-limited, saturated and coloured before it
// is cross-fed, so a ringing echo darkens and compresses instead of growing.
struct ThrowFeedback
{
    StereoSvf low, high;
    OnePoleOf<Pair> presence, emphasis, air;
    Pair coef3k, coef15k;
    float amount = 0.0f;

    // The filters in front of the saturation; p is what the presence
    // filter makes of their output.
    Pair filter (Pair taps, Pair& p)
    {
        const Pair y = amount * high.highPass (low.lowPass (taps));
        p = presence.process (y, coef3k);
        return y;
    }

    // The saturation holds no state, so it is written once for a pair and
    // for the lanes of a span side by side: the same operations either way.
    template <typename T>
    static T saturate (T y, T p)
    {
        using std::clamp;
        y = 2.0f * (y + 0.2f * (y - p));
        // A rational tanh, scaled down so a growing loop is compressed, not clipped.
        y = clamp (y, -4.5f, 4.5f);
        const T y2 = y * y;
        return y * (y2 + 27.0f) / (9.0f * y2 + 27.0f) / 1.48f;
    }

    // Emphasis and air after the saturation.
    Pair emphasise (Pair y)
    {
        const Pair a = emphasis.process (y, coef3k);
        return y - 0.132f * (y - a);
    }
    Pair addAir (Pair y)
    {
        const Pair b = air.process (y, coef15k);
        return y + 0.2f * (b - y);
    }
    Pair colour (Pair y) { return addAir (emphasise (y)); }

    Pair shape (Pair taps)
    {
        Pair p;
        const Pair y = filter (taps, p);
        return colour (saturate (y, p));
    }

    // Each line hears mostly itself and a third of the other.
    template <typename T>
    static T crossFeed (T y, T other)
    {
        return 0.65f * y + 0.35f * other;
    }
    static Pair crossFeed (Pair y) { return crossFeed (y, y.swapped()); }

    void reset()
    {
        low.reset();
        high.reset();
        presence = {};
        emphasis = {};
        air = {};
    }
    void settle()
    {
        low.settle();
        high.settle();
        presence.settle();
        emphasis.settle();
        air.settle();
    }
    bool resting() const
    {
        return low.resting() && high.resting() && isZero (presence.state) && isZero (emphasis.state)
               && isZero (air.state);
    }
};

struct Throws;

// A run of samples over which the gate's target and the keeping of the send
// hold, stepped at once by a kernel (see process).
struct ThrowSpan
{
    const float *xL, *xR;
    float *tapL, *tapR;
    int64_t first = 0;
    int n = 0; // in: at most this many samples; out: how many were stepped
    float target = 0.0f;
    bool keep = false;
};

struct Throws
{
    static constexpr float maxFeedback = 0.9f;
    static constexpr float gateOpen = 0.02f;
    static constexpr float gateClose = 0.004f;
    // Samples a kernel steps at most at once.
    static constexpr int maxSpan = 256;

    // Allocates and clears the lines, empties the windows, restarts the echo
    // wow and zeroes the feedback filters, the saturation's and the gate;
    // picks the kernel for the instruction set.
    void prepare (double sampleRate, simd::Isa isa);

    // The chance and box switches, feedback filters and amount, delay
    // times, window length.
    void set (const ThrowsSettings& s);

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

    // x is the pair after the freeze; the taps are the echo output. One
    // sample in the plain form, which process must match bit for bit.
    void step (float xL, float xR, int64_t now, float& tapL, float& tapR);
    // n steps, sample i at the time first + i.
    void process (const float* xL, const float* xR, int64_t first, int n, float* tapL, float* tapR);

    // True while the echo is provably silent whatever comes in: no window
    // open, the gate shut, the feedback filters at zero and nothing but
    // zeros written for a whole ring. Then a step only moves the wow on.
    bool resting() const
    {
        return zeroWrites >= lines.size() && windows.count == 0 && gate == 0.0f && shaping.resting();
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

    // The gate moves toward its target, opening faster than it closes.
    static float approach (float gate, float target) { return approach (gate, target, rateToward (gate, target)); }
    static float approach (float gate, float target, float rate) { return gate + (target - gate) * rate; }
    static float rateToward (float gate, float target) { return target > gate ? gateOpen : gateClose; }

    // What a step writes into the lines: the feedback and the gated input.
    template <typename T>
    static T send (T feedback, float gateNow, T x, bool settleResidues)
    {
        const T in = feedback + gateNow * x;
        return settleResidues ? settled (in) : in;
    }

    // While a window may still open late, each sample's send is kept.
    bool keeping (int64_t now) const { return now >= keepFrom && now < keepUntil; }
    void keepFrame (int64_t now, Pair feedback, Pair in, float gateBefore, bool open)
    {
        sent[static_cast<size_t> (now & static_cast<int64_t> (sent.size() - 1))] = { feedback, in, gateBefore, open };
    }

    // The longest span (at most maxSpan) whose reads all lie behind every
    // write in it: the shortest delay less the wow's reach, and a sample to spare.
    int readSpan() const;

    using Kernel = void (*) (Throws&, ThrowSpan&);
    simd::Picked<Kernel> kernel;

    DelayBank<2> lines; // left, right
    FixedList<ThrowWindow, 32> windows;
    float gate = 0.0f;
    RandomWalk wow;
    ThrowFeedback shaping;
    ThrowsSettings settings;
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
    void replay (int64_t start);
    // 1 while a window is open at `now` (closed ones leave the list); until
    // comes down to the next start or end after it.
    float gateTarget (int64_t now, int64_t& until);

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

extern const simd::KernelSet<Throws::Kernel> throwsKernels;
} // namespace drv
