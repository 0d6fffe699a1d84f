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
    float at = wow.phase;
    for (; i < n; ++i)
    {
        const float next = at + wow.increment;
        if (next >= 1.0f)
            break;
        at = next;
        phase[i] = at;
    }
    wow.phase = at;
    return i;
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
    const float* __restrict frames = t.lines.frames();
    for (int i = 0; i < n; ++i)
    {
        const float* l = frames + 2 * static_cast<size_t> (frameL[i]);
        const float* r = frames + 2 * static_cast<size_t> (frameR[i]) + 1;
        tapL[i] = l[0] + (l[2] - l[0]) * fracL[i];
        tapR[i] = r[0] + (r[2] - r[0]) * fracR[i];
    }
}

// The feedback each sample writes, as stereo frames.
[[gnu::always_inline]] inline void shapeFeedback (ThrowFeedback& state, const float* __restrict tapL,
                                                  const float* __restrict tapR, int n, float* __restrict feedback)
{
    // In locals: no store below can then make the compiler reload them.
    ThrowFeedback shaping = state;
    alignas (32) float presence[2 * most];
    for (int i = 0; i < n; ++i)
    {
        Pair p;
        shaping.filter (Pair (tapL[i], tapR[i]), p).store (feedback + 2 * i);
        p.store (presence + 2 * i);
    }
    for (int k = 0; k < 2 * n; ++k)
        feedback[k] = ThrowFeedback::saturate (feedback[k], presence[k]);
    for (int i = 0; i < n; ++i)
        shaping.colour (Pair::load (feedback + 2 * i)).store (feedback + 2 * i);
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
    for (int i = 0; i < n; ++i)
        gate[i + 1] = Throws::approach (gate[i], s.target);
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
