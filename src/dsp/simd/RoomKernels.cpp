// The room's steps over a block, written once and compiled for each instruction
// set a machine may offer; Room::prepare picks one. The lanes of a comb frame
// and the four network lines are plain loops over fixed counts, so the
// compiler lays each loop into the widest register the set has (eight combs'
// worth in one AVX register, two SSE or NEON registers otherwise) with the
// operations and their order unchanged: every kernel gives the same bits.
// The four network reads are not gathered: on the machines measured, AVX2's
// gather took several times as long as the scalar loads.

#include "dsp/Room.h"

namespace drv
{
namespace
{
constexpr int lines = Room::numLines;

// The combs' step; gives the sum of their reads.
[[gnu::always_inline]] inline float stepCombs (Room& room, float u)
{
    constexpr int lanes = Room::combLanes;
    const float keep = 1.0f - room.damping;
    const float* __restrict older = room.combRing.data() + static_cast<size_t> (room.combIndex) * lanes;
    const float* __restrict newer
        = room.combRing.data() + static_cast<size_t> ((room.combIndex + 1) & room.combMask) * lanes;
    const float* __restrict t = room.combT;
    float* __restrict damp = room.combDamp;
    float r[lanes], in[lanes];
    // Kept a loop inside the block's loop, so it is vectorised as one.
#pragma GCC unroll 1
    for (int c = 0; c < lanes; ++c)
    {
        r[c] = older[c] + (newer[c] - older[c]) * t[c];
        damp[c] += (r[c] - damp[c]) * keep;
        in[c] = damp[c] * room.combFeedback + u;
    }
    for (int i = 0; i < Room::numCombs; ++i)
        room.combRing[static_cast<size_t> ((room.combIndex + room.combSkew[i]) & room.combMask) * lanes
                      + static_cast<size_t> (i)] = in[i];
    room.combIndex = (room.combIndex + 1) & room.combMask;
    return 0.0f + r[0] + r[1] + r[2] + r[3] + r[4];
}

[[gnu::always_inline]] inline void readLines (const Room& room, float (&taps)[lines])
{
    for (int i = 0; i < lines; ++i)
    {
        const float* frame = room.lines.frame (room.lineWhole[i]) + i;
        taps[i] = frame[0] + (frame[lines] - frame[0]) * room.lineT[i];
    }
}

// The network after its reads, and the output pair.
[[gnu::always_inline]] inline void stepLines (Room& room, const float (&taps)[lines], float combSum, float u,
                                              float& outL, float& outR)
{
    const float keep = 1.0f - room.damping;
    const float half = 0.5f * (taps[0] + taps[1] + taps[2] + taps[3]);
    const float toLines[lines] { 0.2f * combSum, 0.2f * combSum, 0.3f * u, 0.3f * u };
    float lineIn[lines];
    for (int i = 0; i < lines; ++i)
    {
        room.lineDamp[i] += ((taps[i] - half) - room.lineDamp[i]) * keep;
        lineIn[i] = room.lineDamp[i] * room.lineFeedback + toLines[i];
    }
    room.lines.write (lineIn);

    outL = 0.5f * (taps[0] + taps[2]) + 0.06f * combSum;
    outR = 0.5f * (taps[1] + taps[3]) + 0.06f * combSum;
}

[[gnu::always_inline]] inline void stepRoom (Room& room, const Room::Block& b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float u;
        if (! room.enter (b.tapL[i], b.tapR[i], b.xL[i], b.xR[i], u))
        {
            b.outL[i] = b.outR[i] = 0.0f;
            continue;
        }
        const float combSum = stepCombs (room, u);
        float taps[lines];
        readLines (room, taps);
        stepLines (room, taps, combSum, u, b.outL[i], b.outR[i]);
    }
}
} // namespace

DRAVEL_KERNELS (roomKernels, stepRoom, (Room& room, const Room::Block& block, int n), (room, block, n))
} // namespace drv
