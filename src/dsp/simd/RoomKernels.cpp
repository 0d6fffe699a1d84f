// The room's steps over a block, written once and compiled for each instruction
// set a machine may offer; Room::prepare picks one. The lanes of a comb frame
// and the four network lines are the compiler's vector types, so each
// operation is one instruction per register of the set (eight combs' worth in
// one AVX register, two SSE or NEON registers otherwise), lane by lane as the
// scalar operation: every kernel gives the same bits.
// The four network reads are not gathered: on the machines measured, AVX2's
// gather took several times as long as the scalar loads.

#include "dsp/Room.h"

#include <cstring>

namespace drv
{
namespace
{
constexpr int lanes = Room::combLanes;
constexpr int lines = Room::numLines;

using CombLanes = float __attribute__ ((vector_size (4 * lanes)));
using CombInts = int32_t __attribute__ ((vector_size (4 * lanes)));
using LineLanes = float __attribute__ ((vector_size (4 * lines)));
using LineInts = int32_t __attribute__ ((vector_size (4 * lines)));

// A block's steps on copies of the room's state: held in registers, where the
// room's fields would be reloaded after every store to a ring or an output.
struct RoomSteps
{
    float* ring;
    int32_t ringMask, index;
    CombInts skew {};
    CombLanes t, damp;
    DelayBank<lines>::Cursor network;
    LineInts lineWhole {};
    LineLanes lineT, lineDamp;
    float keep, combFeedback, lineFeedback, echoSend, directSend;
    int64_t silentSamples, silenceLimit;

    explicit RoomSteps (Room& room)
        : ring (room.combRing.data()), ringMask (room.combMask), index (room.combIndex), network (room.lines.cursor()),
          keep (1.0f - room.damping), combFeedback (room.combFeedback),
          lineFeedback (room.lineFeedback), echoSend (room.echoSend), directSend (room.directSend),
          silentSamples (room.silentSamples), silenceLimit (room.silenceLimit)
    {
        std::memcpy (&t, room.combT, sizeof t);
        std::memcpy (&damp, room.combDamp, sizeof damp);
        std::memcpy (&lineT, room.lineT, sizeof lineT);
        std::memcpy (&lineDamp, room.lineDamp, sizeof lineDamp);
        for (int i = 0; i < Room::numCombs; ++i)
            skew[i] = room.combSkew[i];
        for (int i = 0; i < lines; ++i)
            lineWhole[i] = room.lineWhole[i];
    }

    void putBack (Room& room) const
    {
        room.combIndex = index;
        std::memcpy (room.combDamp, &damp, sizeof damp);
        room.lines.moveTo (network);
        std::memcpy (room.lineDamp, &lineDamp, sizeof lineDamp);
        room.silentSamples = silentSamples;
    }

    // The mono input of one step; false when the room rests on it (silence
    // after the six seconds), which gives zeros and changes nothing.
    bool enter (float tapL, float tapR, float xL, float xR, float& u)
    {
        u = (tapL + tapR) * echoSend + (xL + xR) * directSend;
        const float level = std::abs (u);
        if (level < 1.0e-9f && silentSamples > silenceLimit)
            return false;
        silentSamples = level < 1.0e-6f ? silentSamples + 1 : 0;
        return true;
    }

    // The combs' step; gives the sum of their reads.
    float stepCombs (float u)
    {
        CombLanes older, newer;
        std::memcpy (&older, ring + static_cast<size_t> (index) * lanes, sizeof older);
        std::memcpy (&newer, ring + static_cast<size_t> ((index + 1) & ringMask) * lanes, sizeof newer);
        const CombLanes r = older + (newer - older) * t;
        damp += (r - damp) * keep;
        const CombLanes in = damp * combFeedback + u;
        // Lane i of the frame comb i's length ahead.
        const CombInts at = ((index + skew) & ringMask) * lanes + CombInts { 0, 1, 2, 3, 4, 5, 6, 7 };
        for (int i = 0; i < Room::numCombs; ++i)
            ring[static_cast<uint32_t> (at[i])] = in[i];
        index = (index + 1) & ringMask;
        return 0.0f + r[0] + r[1] + r[2] + r[3] + r[4];
    }

    LineLanes readLines() const
    {
        // Each line's frame as DelayBank::frame finds it, and the line's sample in it.
        const LineInts at = ((network.index - lineWhole) & network.mask) * lines + LineInts { 0, 1, 2, 3 };
        LineLanes older, newer;
        for (int i = 0; i < lines; ++i)
        {
            const float* frame = network.buffer + static_cast<uint32_t> (at[i]);
            older[i] = frame[0];
            newer[i] = frame[lines];
        }
        return older + (newer - older) * lineT;
    }

    // The network after its reads, and the output pair.
    void stepLines (LineLanes taps, float combSum, float u, float& outL, float& outR)
    {
        const float half = 0.5f * (taps[0] + taps[1] + taps[2] + taps[3]);
        const LineLanes toLines { 0.2f * combSum, 0.2f * combSum, 0.3f * u, 0.3f * u };
        lineDamp += ((taps - half) - lineDamp) * keep;
        const LineLanes in = lineDamp * lineFeedback + toLines;
        float frame[lines];
        std::memcpy (frame, &in, sizeof frame);
        network.write (frame);

        outL = 0.5f * (taps[0] + taps[2]) + 0.06f * combSum;
        outR = 0.5f * (taps[1] + taps[3]) + 0.06f * combSum;
    }
};

[[gnu::always_inline]] inline void stepRoom (Room& room, const Room::Block& b, int n)
{
    RoomSteps s (room);
    for (int i = 0; i < n; ++i)
    {
        float u;
        if (! s.enter (b.tapL[i], b.tapR[i], b.xL[i], b.xR[i], u))
        {
            b.outL[i] = b.outR[i] = 0.0f;
            continue;
        }
        const float combSum = s.stepCombs (u);
        s.stepLines (s.readLines(), combSum, u, b.outL[i], b.outR[i]);
    }
    s.putBack (room);
}
} // namespace

DRAVEL_KERNELS (roomKernels, stepRoom, (Room& room, const Room::Block& block, int n), (room, block, n))
} // namespace drv
