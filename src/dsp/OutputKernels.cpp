// The output stage over a block, written once and compiled for each
// instruction set a machine may offer; OutputStage::prepare picks one. Only
// the low follower, the 120 Hz split, the limiter's envelope and the level
// follower carry state from frame to frame, so a chunk runs as passes: each
// stateful step alone, frame by frame, and everything between them (duck,
// blend, silence test, gain, peaks, the look-ahead exchange and the final
// clamp) across frames, several to a register. A chunk where some frame may
// rest takes the frame-by-frame step instead. Every float operation is the
// one OutputStage::step does, in the same order: each kernel gives its bits.

#include "dsp/OutputStage.h"
#include "dsp/simd/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace drv
{
namespace
{
constexpr int chunk = 64;

inline uint32_t bitsOf (float x)
{
    return simd::bitCast<uint32_t> (x);
}

// The delayed frames of a run of ring slots out, gained and clamped, and
// the run's new frames in; the louder channel of each output frame for the
// level follower.
[[gnu::always_inline]] inline void exchangeRun (float* __restrict ringL, float* __restrict ringR,
                                                const float* __restrict xL, const float* __restrict xR,
                                                const float* __restrict gain, float* __restrict outL,
                                                float* __restrict outR, float* __restrict outPeak, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float l = Limiter::finish (gain[i], ringL[i]);
        const float r = Limiter::finish (gain[i], ringR[i]);
        ringL[i] = xL[i];
        ringR[i] = xR[i];
        outL[i] = l;
        outR[i] = r;
        outPeak[i] = std::max (std::abs (l), std::abs (r));
    }
}

// The ring's frames moved so the oldest sits in slot 0.
[[gnu::always_inline]] inline void rotateToStart (Limiter::Ring& ring, int32_t& index)
{
    for (float* channel : { ring.left, ring.right })
    {
        alignas (32) float oldest[Limiter::lookahead];
        const int older = Limiter::lookahead - index;
        std::memcpy (oldest, channel + index, sizeof (float) * static_cast<size_t> (older));
        std::memmove (channel + older, channel, sizeof (float) * static_cast<size_t> (index));
        std::memcpy (channel, oldest, sizeof (float) * static_cast<size_t> (older));
    }
    index = 0;
}

[[gnu::always_inline]] inline void runOutput (OutputStage& s, const OutputBlock& in, int n, float mix,
                                              float outGain, float* outL, float* outR)
{
    // The states are copied into locals for the block: in the stage they sit
    // where the compiler must assume a store through an output pointer may
    // land, and would be reloaded and stored again every frame.
    Follower lowFollower = s.lowFollower, levelFollower = s.levelFollower;
    MonoLowSplit split = s.split;
    Limiter::Envelope envelope = s.limiter.envelope;
    int32_t ringIndex = s.limiter.ringIndex, quietFrames = s.limiter.quietFrames;
    Limiter::Ring& ring = s.limiter.ring;
    const bool restWhenSilent = s.restWhenSilent;

    alignas (32) float lowLevel[chunk], yL[chunk], yR[chunk], highL[chunk], highR[chunk], lowSum[chunk];
    alignas (32) float xL[chunk], xR[chunk], peak[chunk], gain[chunk], outPeak[chunk];
    alignas (32) int32_t silent[chunk];
    // The low follower runs a chunk ahead: its levels for the next chunk are
    // taken in the same loop as this chunk's output levels, two independent
    // recurrences that overlap. A resting frame has a low band of zero, so
    // the follower takes the same step whether the frame rests or not.
    const auto lowLevels = [&] (int from, int count)
    {
        for (int i = 0; i < count; ++i)
            lowLevel[i] = lowFollower.process (std::abs (in.low[from + i]));
    };
    lowLevels (0, std::min (chunk, n));
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const float* __restrict dryL = in.dryL + start;
        const float* __restrict dryR = in.dryR + start;
        const float* __restrict low = in.low + start;
        const float* __restrict highInL = in.highL + start;
        const float* __restrict highInR = in.highR + start;
        const float* __restrict tapL = in.tapL + start;
        const float* __restrict tapR = in.tapR + start;
        const float* __restrict roomL = in.roomL + start;
        const float* __restrict roomR = in.roomR + start;

        int32_t anySilent = 0;
        for (int i = 0; i < m; ++i)
        {
            const float duck = OutputStage::duckFor (lowLevel[i]);
            yL[i] = OutputStage::blend (dryL[i], low[i], highInL[i], tapL[i], roomL[i], duck, mix);
            yR[i] = OutputStage::blend (dryR[i], low[i], highInR[i], tapR[i], roomR[i], duck, mix);
            // Every source is ±0 exactly when no bit but the signs is set:
            // whole integer lanes where nine float compares would not vectorise.
            const uint32_t bits = bitsOf (dryL[i]) | bitsOf (dryR[i]) | bitsOf (low[i]) | bitsOf (highInL[i])
                                  | bitsOf (highInR[i]) | bitsOf (tapL[i]) | bitsOf (tapR[i]) | bitsOf (roomL[i])
                                  | bitsOf (roomR[i]);
            silent[i] = (bits & 0x7fffffffu) == 0u ? 1 : 0;
            anySilent |= silent[i];
        }

        if (restWhenSilent && anySilent != 0)
        {
            for (int i = 0; i < m; ++i)
            {
                Pair out;
                if (silent[i] != 0 && split.resting() && Limiter::resting (envelope, quietFrames))
                    Limiter::rest (envelope);
                else
                    out = Limiter::step (envelope, ring, ringIndex, quietFrames,
                                         OutputStage::monoLowGained (split, yL[i], yR[i], outGain));
                outL[start + i] = out.left();
                outR[start + i] = out.right();
                levelFollower.process (abs (out).larger());
            }
            lowLevels (start + m, std::min (chunk, n - start - m));
            continue;
        }

        {
            // A sample's bands come out of the pipeline one step later.
            MonoLowSplit::Pipeline pipeline (split);
            pipeline.start (yL[0], yR[0]);
            MonoLowSplit::Bands bands;
            for (int i = 1; i < m; ++i)
            {
                pipeline.step (yL[i], yR[i], bands);
                highL[i - 1] = bands.highL;
                highR[i - 1] = bands.highR;
                lowSum[i - 1] = bands.lowSum;
            }
            bands = pipeline.finish();
            highL[m - 1] = bands.highL;
            highR[m - 1] = bands.highR;
            lowSum[m - 1] = bands.lowSum;
        }
        for (int i = 0; i < m; ++i)
        {
            xL[i] = OutputStage::gained (highL[i], lowSum[i], outGain);
            xR[i] = OutputStage::gained (highR[i], lowSum[i], outGain);
            peak[i] = std::max (std::abs (xL[i]), std::abs (xR[i]));
        }
        // While nothing reaches the ceiling a steady gain stays as it is,
        // and only the held peak moves. A NaN peak counts as over.
        int32_t over = 0;
        for (int i = 0; i < m; ++i)
            over |= ! (peak[i] <= Limiter::ceiling);
        if (over == 0 && envelope.steadyUnder())
        {
            for (int i = 0; i < m; ++i)
            {
                envelope.holdStep (peak[i]);
                gain[i] = envelope.gain;
            }
        }
        else
        {
            for (int i = 0; i < m; ++i)
                gain[i] = envelope.next (peak[i]);
        }
        quietFrames = Limiter::quietAfter (quietFrames, xL, xR, m);
        // Slot 0 first, so the chunk (at most the ring's length) meets the
        // slots as one run.
        if (ringIndex != 0)
            rotateToStart (ring, ringIndex);
        exchangeRun (ring.left, ring.right, xL, xR, gain, outL + start, outR + start, outPeak, m);
        ringIndex = m & (Limiter::lookahead - 1);
        const int next = std::min (chunk, n - start - m);
        if (next == m)
        {
            const float* __restrict nextLow = in.low + start + m;
            for (int i = 0; i < m; ++i)
            {
                levelFollower.process (outPeak[i]);
                lowLevel[i] = lowFollower.process (std::abs (nextLow[i]));
            }
        }
        else
        {
            for (int i = 0; i < m; ++i)
                levelFollower.process (outPeak[i]);
            lowLevels (start + m, next);
        }
    }

    s.lowFollower = lowFollower;
    s.levelFollower = levelFollower;
    s.split = split;
    s.limiter.envelope = envelope;
    s.limiter.ringIndex = ringIndex;
    s.limiter.quietFrames = quietFrames;
}
} // namespace

DRAVEL_KERNELS (outputKernels, runOutput,
                (OutputStage & s, const OutputBlock& in, int n, float mix, float outGain, float* outL, float* outR),
                (s, in, n, mix, outGain, outL, outR))
} // namespace drv
