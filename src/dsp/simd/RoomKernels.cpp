// The room's per-sample step, written once and compiled for each instruction
// set a machine may offer; Room::prepare picks one. The lanes of a comb frame
// and the four network lines are plain loops over fixed counts, so the
// compiler lays each loop into the widest register the set has (eight combs'
// worth in one AVX register, two SSE or NEON registers otherwise) with the
// operations and their order unchanged: every kernel gives the same bits.

#include "dsp/Room.h"

namespace drv
{
namespace
{
[[gnu::always_inline]] inline void stepRoom (Room& room, float u, float& outL, float& outR)
{
    constexpr int lanes = Room::combLanes;
    const float keep = 1.0f - room.damping;

    const float* older = room.combRing.data() + static_cast<size_t> (room.combIndex) * lanes;
    const float* newer = room.combRing.data() + static_cast<size_t> ((room.combIndex + 1) & room.combMask) * lanes;
    float r[lanes], damp[lanes], in[lanes];
    for (int c = 0; c < lanes; ++c)
    {
        r[c] = older[c] + (newer[c] - older[c]) * room.combT[c];
        damp[c] = room.combDamp[c] + (r[c] - room.combDamp[c]) * keep;
        in[c] = damp[c] * room.combFeedback + u;
    }
    for (int c = 0; c < lanes; ++c)
        room.combDamp[c] = damp[c];
    const float combSum = 0.0f + r[0] + r[1] + r[2] + r[3] + r[4];
    for (int i = 0; i < Room::numCombs; ++i)
        room.combRing[static_cast<size_t> ((room.combIndex + room.combSkew[i]) & room.combMask) * lanes
                      + static_cast<size_t> (i)] = in[i];
    room.combIndex = (room.combIndex + 1) & room.combMask;

    constexpr int n = Room::numLines;
    float taps[n];
    for (int i = 0; i < n; ++i)
    {
        const float* frame = room.lines.frame (room.lineRead[i].whole) + i;
        taps[i] = frame[0] + (frame[n] - frame[0]) * room.lineRead[i].t;
    }
    const float half = 0.5f * (taps[0] + taps[1] + taps[2] + taps[3]);
    const float toLines[n] { 0.2f * combSum, 0.2f * combSum, 0.3f * u, 0.3f * u };
    float lineIn[n];
    for (int i = 0; i < n; ++i)
    {
        room.lineDamp[i] += ((taps[i] - half) - room.lineDamp[i]) * keep;
        lineIn[i] = room.lineDamp[i] * room.lineFeedback + toLines[i];
    }
    room.lines.write (lineIn);

    outL = 0.5f * (taps[0] + taps[2]) + 0.06f * combSum;
    outR = 0.5f * (taps[1] + taps[3]) + 0.06f * combSum;
}
} // namespace

namespace roomKernels
{
void baseline (Room& room, float u, float& outL, float& outR)
{
    stepRoom (room, u, outL, outR);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__ ((target ("avx2"))) void avx2 (Room& room, float u, float& outL, float& outR)
{
    stepRoom (room, u, outL, outR);
}
#else
void avx2 (Room& room, float u, float& outL, float& outR)
{
    stepRoom (room, u, outL, outR);
}
#endif

#if defined(__arm__) && ! defined(__ARM_NEON) && defined(__GNUC__) && ! defined(__clang__)
__attribute__ ((target ("fpu=neon"))) void neon (Room& room, float u, float& outL, float& outR)
{
    stepRoom (room, u, outL, outR);
}
#else
// On AArch64 NEON is the baseline itself.
void neon (Room& room, float u, float& outL, float& outR)
{
    stepRoom (room, u, outL, outR);
}
#endif
} // namespace roomKernels
} // namespace drv
