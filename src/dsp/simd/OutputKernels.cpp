// The output stage over a block, written once and compiled for each
// instruction set a machine may offer; OutputStage::prepare picks one. Only
// the low follower, the 120 Hz split, the limiter and the level follower
// carry state from frame to frame, so the duck, the blend and the silence
// test run first over a chunk, several frames to a register, and the
// stateful steps follow frame by frame. Every float operation is the one
// OutputStage::step does, in the same order: each kernel gives its bits.

#include "dsp/OutputStage.h"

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
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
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
    float* const ring = s.limiter.ring;
    const bool restWhenSilent = s.restWhenSilent;

    alignas (32) float lowLevel[chunk], yL[chunk], yR[chunk];
    alignas (32) int32_t silent[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const float* __restrict dryL = in.dryL + start;
        const float* __restrict dryR = in.dryR + start;
        const float* __restrict low = in.low + start;
        const float* __restrict highL = in.highL + start;
        const float* __restrict highR = in.highR + start;
        const float* __restrict tapL = in.tapL + start;
        const float* __restrict tapR = in.tapR + start;
        const float* __restrict roomL = in.roomL + start;
        const float* __restrict roomR = in.roomR + start;

        // A resting frame has a low band of zero, so the follower takes the
        // same step whether the frame rests or not.
        for (int i = 0; i < m; ++i)
            lowLevel[i] = lowFollower.process (std::abs (low[i]));

        for (int i = 0; i < m; ++i)
        {
            const float duck = OutputStage::duckFor (lowLevel[i]);
            yL[i] = OutputStage::blend (dryL[i], low[i], highL[i], tapL[i], roomL[i], duck, mix);
            yR[i] = OutputStage::blend (dryR[i], low[i], highR[i], tapR[i], roomR[i], duck, mix);
            // Every source is ±0 exactly when no bit but the signs is set:
            // whole integer lanes where nine float compares would not vectorise.
            const uint32_t bits = bitsOf (dryL[i]) | bitsOf (dryR[i]) | bitsOf (low[i]) | bitsOf (highL[i])
                                  | bitsOf (highR[i]) | bitsOf (tapL[i]) | bitsOf (tapR[i]) | bitsOf (roomL[i])
                                  | bitsOf (roomR[i]);
            silent[i] = (bits & 0x7fffffffu) == 0u ? 1 : 0;
        }

        for (int i = 0; i < m; ++i)
        {
            Pair out;
            if (restWhenSilent && silent[i] != 0 && split.atRest() && Limiter::resting (envelope, quietFrames))
                Limiter::rest (envelope);
            else
                out = Limiter::step (envelope, ring, ringIndex, quietFrames,
                                     OutputStage::monoLowGained (split, yL[i], yR[i], outGain));
            outL[start + i] = out.left();
            outR[start + i] = out.right();
            levelFollower.process (abs (out).larger());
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
