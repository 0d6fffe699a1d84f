// The echo's steps over a span, written once and compiled for each
// instruction set a machine may offer; Throws::prepare picks one. Every read
// of a span lies behind all of its writes (Throws::readSpan), so the wow and
// the read positions of the whole span come first, as plain loops the
// compiler vectorises across samples, then the reads, then the feedback
// path sample by sample. Each sample sees the operations of the plain step
// in their order, so every kernel gives the same bits.

#include "dsp/Throws.h"

#include <algorithm>

namespace drv
{
namespace
{
constexpr int most = Throws::maxSpan;

// The wow's phase at each sample. The span stops before the walk turns to
// a new target a second time, so one pair of end points serves all of it.
[[gnu::always_inline]] inline int walk (RandomWalk& wow, int n, float* __restrict phase)
{
    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && wow.phase + wow.increment >= 1.0f)
            return i;
        wow.skip (1);
        phase[i] = wow.phase;
    }
    return n;
}

// Each sample's two reads as a step makes them: delay, then the frames
// around it.
[[gnu::always_inline]] inline void readTaps (const Throws& t, const RandomWalk& wow, const float* __restrict phase,
                                             int n, float* __restrict tapL, float* __restrict tapR)
{
    alignas (32) int32_t wholeL[most], wholeR[most];
    alignas (32) float fracL[most], fracR[most];
    const float previous = wow.previous, target = wow.target, depth = t.wowDepth;
    const float delayL = t.delayL, delayR = t.delayR, longest = t.maxDelay;
    for (int i = 0; i < n; ++i)
    {
        const float m = 1.0f + RandomWalk::valueAt (previous, target, phase[i]) * depth;
        const auto l = DelayLine::split (std::min (delayL + m, longest));
        const auto r = DelayLine::split (std::min (delayR + m, longest));
        wholeL[i] = l.whole;
        fracL[i] = l.t;
        wholeR[i] = r.whole;
        fracR[i] = r.t;
    }
    const float* __restrict frames = t.lines.frames();
    const int32_t mask = t.lines.size() - 1, written = t.lines.index();
    for (int i = 0; i < n; ++i)
    {
        const float* l = frames + static_cast<size_t> ((written + i - wholeL[i]) & mask) * 2;
        const float* r = frames + static_cast<size_t> ((written + i - wholeR[i]) & mask) * 2 + 1;
        tapL[i] = l[0] + (l[2] - l[0]) * fracL[i];
        tapR[i] = r[0] + (r[2] - r[0]) * fracR[i];
    }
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
    float* __restrict tapL = s.tapL;
    float* __restrict tapR = s.tapR;
    readTaps (t, wow, phase, n, tapL, tapR);

    // The feedback path sample by sample, its states in locals so that no
    // store below makes the compiler reload them.
    const float* __restrict xL = s.xL;
    const float* __restrict xR = s.xR;
    const float target = s.target;
    const bool keep = s.keep, settle = t.settleResidues;
    const int64_t first = s.first;
    ThrowFeedback shaping = t.shaping;
    float gate = t.gate;
    alignas (32) float sent[2 * most];
    for (int i = 0; i < n; ++i)
    {
        const Pair feedback = ThrowFeedback::crossFeed (shaping.shape (Pair (tapL[i], tapR[i])));
        const Pair x (xL[i], xR[i]);
        const float before = gate;
        gate = Throws::approach (gate, target);
        if (keep)
            t.keepFrame (first + i, feedback, x, before, target > 0.0f);
        Throws::send (feedback, gate, x, settle).store (sent + 2 * i);
    }
    t.shaping = shaping;
    t.gate = gate;
    t.lines.write (sent, n);
    t.zeroWrites = zerosAtEnd (sent, n, t.zeroWrites);
}
} // namespace

DRAVEL_KERNELS (throwsKernels, stepSpan, (Throws& t, ThrowSpan& span), (t, span))
} // namespace drv
