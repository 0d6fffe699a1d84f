// The echo's steps over a span, written once and compiled for each
// instruction set a machine may offer; Throws::prepare picks one. Every read
// of a span lies behind all of its writes (Throws::readSpan), so a span goes
// stage by stage: the wow, the read positions and the reads of every
// sample, the filters in front of the saturation sample by sample, the
// saturation of all of them side by side, the colour filters sample by
// sample, then the gate, the cross-feed and the writes. The loops without
// state are plain loops over the span's lanes that the compiler vectorises
// as the set allows; each sample still sees the operations of the plain
// step in their order, so every kernel gives the same bits.

#include "dsp/Throws.h"
#include "dsp/simd/Lanes.h"

#include <algorithm>

namespace drv
{
namespace
{
constexpr int most = Throws::maxSpan;

// The wow's phase at each sample. A span stops before the walk turns to a
// new target, unless it turns at the span's first sample, so one pair of
// end points serves all of it.
[[gnu::always_inline]] inline int walk (RandomWalk& wow, int n, float* __restrict phase)
{
    int i = 0;
    if (wow.phase + wow.increment >= 1.0f)
    {
        wow.skip (1);
        phase[i++] = wow.phase;
    }
    // The phase only grows, so where the fourth step stays short of the
    // turn the three before it do too.
    const float step = wow.increment;
    float at = wow.phase;
    for (; i + 4 <= n; i += 4)
    {
        const float a = at + step, b = a + step, c = b + step, d = c + step;
        if (d >= 1.0f)
            break;
        phase[i] = a;
        phase[i + 1] = b;
        phase[i + 2] = c;
        phase[i + 3] = d;
        at = d;
    }
    for (; i < n; ++i)
    {
        const float next = at + step;
        if (next >= 1.0f)
            break;
        at = next;
        phase[i] = at;
    }
    wow.phase = at;
    return i;
}

using Lanes = simd::Floats8;
using LaneInts = simd::Ints8;
using simd::load;
constexpr int width = 8;

[[gnu::always_inline]] inline float readOne (const float* samples, uint32_t frame, float frac)
{
    const float* at = samples + 2 * static_cast<size_t> (frame);
    return at[0] + (at[2] - at[0]) * frac;
}

// One line's reads (its first sample at `samples`, a frame's two samples
// apart). While the delay's whole part holds, eight reads in a row read
// eight frames in a row: their samples come in as lanes, the older ones
// from one run of frames and the newer ones from the run a frame later
// (the guard frames past the ring hold the newer sample of the last frame).
[[gnu::always_inline]] inline void readLine (const float* samples, const uint32_t* __restrict frame,
                                             const float* __restrict frac, int n, float* __restrict tap)
{
    const LaneInts iota { 0, 1, 2, 3, 4, 5, 6, 7 };
    int i = 0;
    for (; i + width <= n; i += width)
    {
        LaneInts f;
        load (f, frame + i);
        if (simd::anySet ((f - iota) ^ f[0]))
        {
            for (int k = i; k < i + width; ++k)
                tap[k] = readOne (samples, frame[k], frac[k]);
            continue;
        }
        const float* at = samples + 2 * static_cast<size_t> (f[0]);
        Lanes a0, a1, b0, b1, w;
        load (a0, at);
        load (a1, at + width);
        load (b0, at + 2);
        load (b1, at + 2 + width);
        load (w, frac + i);
        const Lanes older = __builtin_shufflevector (a0, a1, 0, 2, 4, 6, 8, 10, 12, 14);
        const Lanes newer = __builtin_shufflevector (b0, b1, 0, 2, 4, 6, 8, 10, 12, 14);
        const Lanes out = older + (newer - older) * w;
        simd::store (tap + i, out);
    }
    for (; i < n; ++i)
        tap[i] = readOne (samples, frame[i], frac[i]);
}

// Each sample's two reads as a step makes them: the delay, the frames
// around it, and the line between them.
[[gnu::always_inline]] inline void readTaps (const Throws& t, const RandomWalk& wow, const float* __restrict phase,
                                             int n, float* __restrict tapL, float* __restrict tapR)
{
    alignas (32) uint32_t frameL[most], frameR[most];
    alignas (32) float fracL[most], fracR[most];
    const float previous = wow.previous, target = wow.target, depth = t.wowDepth;
    const float delayL = t.delayL, delayR = t.delayR, longest = t.maxDelay;
    const int32_t mask = t.lines.size() - 1, written = t.lines.index();
    for (int i = 0; i < n; ++i)
    {
        const float m = 1.0f + RandomWalk::valueAt (previous, target, phase[i]) * depth;
        const auto l = DelayLine::split (std::min (delayL + m, longest));
        const auto r = DelayLine::split (std::min (delayR + m, longest));
        frameL[i] = static_cast<uint32_t> ((written + i - l.whole) & mask);
        fracL[i] = l.t;
        frameR[i] = static_cast<uint32_t> ((written + i - r.whole) & mask);
        fracR[i] = r.t;
    }
    readLine (t.lines.frames(), frameL, fracL, n, tapL);
    readLine (t.lines.frames() + 1, frameR, fracR, n, tapR);
}

// The band filters and the presence filter, sample by sample: y and what
// the presence filter makes of it, as stereo frames.
[[gnu::always_inline]] inline void filterSpan (ThrowFeedback& shaping, const float* __restrict tapL,
                                               const float* __restrict tapR, int n, float* __restrict y,
                                               float* __restrict presence)
{
    auto presenceOf = [&] (int i, Pair highPassed) {
        const Pair out = shaping.amount * highPassed;
        out.store (y + 2 * i);
        shaping.presence.process (out, shaping.coef3k).store (presence + 2 * i);
    };
    auto tap = [&] (int i) { return Pair (tapL[i], tapR[i]); };
    lowIntoHigh (shaping.low, shaping.high, n, tap, presenceOf);
}

// Emphasis and air on each of n stereo frames (n at least 1), in place. The
// emphasis of sample i and the air of sample i - 1 step as one filter on
// four lanes (a joined pair), as the band filters run. Both blends take the
// form x + c (filtered - x): the emphasis's y - 0.132 (y - a) is exactly
// y + 0.132 (a - y), a difference and a product only changing sign.
[[gnu::always_inline]] inline void colourSpan (ThrowFeedback& shaping, int n, float* __restrict y)
{
    Pair emphasised = shaping.emphasise (Pair::load (y));
    simd::Floats4 state = Pair::joined (shaping.emphasis.state, shaping.air.state).v;
    const simd::Floats4 coef = Pair::joined (shaping.coef3k, shaping.coef15k).v;
    const simd::Floats4 blend { 0.132f, 0.132f, 0.2f, 0.2f };
    simd::inFours (1, n, [&] (int i) {
        const simd::Floats4 in = Pair::joined (Pair::load (y + 2 * i), emphasised).v;
        state = state + (in - state) * coef;
        emphasised = Pair (in + blend * (state - in));
        simd::storeHigh (y + 2 * (i - 1), emphasised.v); // the air's pair
    });
    // The spare lanes of a pair's state stay zero.
    const Pair both (state);
    shaping.emphasis.state = both.first();
    shaping.air.state = both.second();
    shaping.addAir (emphasised.first()).store (y + 2 * (n - 1));
}

// The feedback each sample writes, as stereo frames.
[[gnu::always_inline]] inline void shapeFeedback (ThrowFeedback& state, const float* __restrict tapL,
                                                  const float* __restrict tapR, int n, float* __restrict feedback)
{
    if (n <= 0) // never: a span steps at least one sample (walk)
        return;
    // In locals: no store below can then make the compiler reload them.
    ThrowFeedback shaping = state;
    alignas (32) float presence[2 * most];
    filterSpan (shaping, tapL, tapR, n, feedback, presence);
    for (int k = 0; k < 2 * n; ++k)
        feedback[k] = ThrowFeedback::saturate (feedback[k], presence[k]);
    colourSpan (shaping, n, feedback);
    for (int i = 0; i < n; ++i)
    {
        const float l = feedback[2 * i], r = feedback[2 * i + 1];
        feedback[2 * i] = ThrowFeedback::crossFeed (l, r);
        feedback[2 * i + 1] = ThrowFeedback::crossFeed (r, l);
    }
    state = shaping;
}

// Exact zeros written last, in a row.
[[gnu::always_inline]] inline int64_t zerosAtEnd (const float* frames, int n, int64_t before)
{
    for (int i = n - 1; i >= 0; --i)
        if (frames[2 * i] != 0.0f || frames[2 * i + 1] != 0.0f)
            return n - 1 - i;
    return before + n;
}

[[gnu::always_inline]] inline void stepSpan (Throws& t, ThrowSpan& s)
{
    alignas (32) float phase[most];
    RandomWalk wow = t.wow;
    const int n = walk (wow, std::min (s.n, most), phase);
    t.wow = wow;
    s.n = n;
    const float* __restrict xL = s.xL;
    const float* __restrict xR = s.xR;
    readTaps (t, wow, phase, n, s.tapL, s.tapR);

    alignas (32) float feedback[2 * most];
    shapeFeedback (t.shaping, s.tapL, s.tapR, n, feedback);

    // The gate before and after each sample's step.
    alignas (32) float gate[most + 1];
    gate[0] = t.gate;
    // A gate at its target stays there (a step adds a zero). A step moves
    // the gate toward the target without passing it, so the rate of the
    // span's first step holds for all of them.
    if (t.gate == s.target)
        std::fill (gate + 1, gate + n + 1, s.target);
    else
    {
        const float rate = Throws::rateToward (t.gate, s.target);
        simd::inFours (0, n, [&] (int i) { gate[i + 1] = Throws::approach (gate[i], s.target, rate); });
    }
    t.gate = gate[n];
    if (s.keep)
        for (int i = 0; i < n; ++i)
            t.keepFrame (s.first + i, Pair::load (feedback + 2 * i), Pair (xL[i], xR[i]), gate[i], s.target > 0.0f);

    alignas (32) float in[2 * most];
    const bool settle = t.settleResidues;
    for (int i = 0; i < n; ++i)
    {
        in[2 * i] = Throws::send (feedback[2 * i], gate[i + 1], xL[i], settle);
        in[2 * i + 1] = Throws::send (feedback[2 * i + 1], gate[i + 1], xR[i], settle);
    }
    t.lines.write (in, n);
    t.zeroWrites = zerosAtEnd (in, n, t.zeroWrites);
}
} // namespace

DRAVEL_KERNELS (throwsKernels, stepSpan, (Throws& t, ThrowSpan& span), (t, span))
} // namespace drv
