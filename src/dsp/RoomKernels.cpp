// The room's steps over a block, written once and compiled for each instruction
// set a machine may offer; Room::prepare picks one.
//
// The combs and the network share no memory and the network only listens to
// the combs, so a run of samples goes stage by stage: every comb step of the
// run, then every network step. Each sample still sees the operations of the
// plain step in their order, so every kernel gives the same bits.
// - The combs step sample by sample (each feeds itself), the eight lanes of a
//   frame in one register of the compiler's vector types. A run is cut where a
//   comb frame would wrap, so its reads and writes walk on by fixed strides.
// - The network's reads of a run come before its writes: a run is shorter than
//   the shortest line, so no read can see a write of the same run. The reads,
//   the sums of the taps and the outputs are plain loops across the run, which
//   the compiler vectorises; only the lines' damping steps sample by sample.
// The network reads are not gathered: on the machines measured, AVX2's
// gather took several times as long as the scalar loads.

#include "dsp/Room.h"
#include "dsp/simd/Lanes.h"

#include <algorithm>
#include <cstring>

namespace drv
{
namespace
{
constexpr int lanes = Room::combLanes;
constexpr int lines = Room::numLines;
constexpr int most = 256; // samples in one run at most

static_assert (lanes == 8 && lines == 4, "a comb frame fills eight lanes, a network frame four");
using CombLanes = simd::Floats8;
using CombInts = simd::Ints8;
using LineLanes = simd::Floats4;
using simd::load;
using simd::store;

// Four frames turned: lanes 0 and 4 of the four in q[0], 1 and 5 in q[1],
// 2 and 6 in q[2], 3 and 7 in q[3].
[[gnu::always_inline]] inline void turnFour (const float* frames, CombLanes (&q)[4])
{
    CombLanes r0, r1, r2, r3;
    load (r0, frames);
    load (r1, frames + lanes);
    load (r2, frames + 2 * lanes);
    load (r3, frames + 3 * lanes);
    const CombLanes t0 = __builtin_shufflevector (r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
    const CombLanes t1 = __builtin_shufflevector (r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
    const CombLanes t2 = __builtin_shufflevector (r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
    const CombLanes t3 = __builtin_shufflevector (r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
    q[0] = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    q[1] = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    q[2] = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    q[3] = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// Each frame's comb lanes summed in their order, eight frames at once: the
// frames are turned so that a register holds one lane of all eight.
[[gnu::always_inline]] inline void sumCombs (const float* __restrict reads, int n, float* __restrict sums)
{
    int j = 0;
    for (; j + lanes <= n; j += lanes)
    {
        CombLanes a[4], b[4];
        turnFour (reads + j * lanes, a);
        turnFour (reads + (j + 4) * lanes, b);
        const CombLanes sum = 0.0f + __builtin_shufflevector (a[0], b[0], 0, 1, 2, 3, 8, 9, 10, 11)
                              + __builtin_shufflevector (a[1], b[1], 0, 1, 2, 3, 8, 9, 10, 11)
                              + __builtin_shufflevector (a[2], b[2], 0, 1, 2, 3, 8, 9, 10, 11)
                              + __builtin_shufflevector (a[3], b[3], 0, 1, 2, 3, 8, 9, 10, 11)
                              + __builtin_shufflevector (a[0], b[0], 4, 5, 6, 7, 12, 13, 14, 15);
        store (sums + j, sum);
    }
    for (; j < n; ++j)
    {
        const float* r = reads + j * lanes;
        sums[j] = 0.0f + r[0] + r[1] + r[2] + r[3] + r[4];
    }
}

// What each network step sums of its taps: half their sum, and the output
// pair with the combs' share. Eight steps at once from the frames turned
// into lanes, which leaves them in the order 0, 2, 4, 6, 1, 3, 5, 7.
[[gnu::always_inline]] inline void sumTaps (const float* __restrict taps, const float* __restrict combSum, int n,
                                            float* __restrict half, float* __restrict outL, float* __restrict outR)
{
    int j = 0;
    for (; j + lanes <= n; j += lanes)
    {
        CombLanes q[4], c;
        turnFour (taps + j * lines, q);
        load (c, combSum + j);
        // Back in step order from the turned order 0, 2, 4, 6, 1, 3, 5, 7.
        const CombLanes hHalf = 0.5f * (q[0] + q[1] + q[2] + q[3]), lHalf = 0.5f * (q[0] + q[2]),
                        rHalf = 0.5f * (q[1] + q[3]);
        const CombLanes h = __builtin_shufflevector (hHalf, hHalf, 0, 4, 1, 5, 2, 6, 3, 7);
        const CombLanes l = __builtin_shufflevector (lHalf, lHalf, 0, 4, 1, 5, 2, 6, 3, 7) + 0.06f * c;
        const CombLanes r = __builtin_shufflevector (rHalf, rHalf, 0, 4, 1, 5, 2, 6, 3, 7) + 0.06f * c;
        store (half + j, h);
        store (outL + j, l);
        store (outR + j, r);
    }
    for (; j < n; ++j)
    {
        const float* tap = taps + j * lines;
        half[j] = 0.5f * (tap[0] + tap[1] + tap[2] + tap[3]);
        outL[j] = 0.5f * (tap[0] + tap[2]) + 0.06f * combSum[j];
        outR[j] = 0.5f * (tap[1] + tap[3]) + 0.06f * combSum[j];
    }
}

// A block's steps on copies of the room's state: held in registers, where the
// room's fields would be reloaded after every store to a ring or an output.
struct RoomSteps
{
    float* ring;
    int32_t ringMask, index;
    CombInts skew {};
    CombLanes t, damp;
    DelayBank<lines>& network;
    int32_t lineWhole[lines];
    float lineT[lines];
    LineLanes lineDamp;
    float keep, combFeedback, lineFeedback, echoSend, directSend;
    int64_t silentSamples, silenceLimit;
    int span; // samples per run: fewer than the shortest line's delay

    explicit RoomSteps (Room& room)
        : ring (room.combRing.data()), ringMask (room.combMask), index (room.combIndex), network (room.lines),
          keep (1.0f - room.damping), combFeedback (room.combFeedback), lineFeedback (room.lineFeedback),
          echoSend (room.echoSend), directSend (room.directSend), silentSamples (room.silentSamples),
          silenceLimit (room.silenceLimit)
    {
        load (t, room.combT);
        load (damp, room.combDamp);
        load (lineDamp, room.lineDamp);
        std::memcpy (lineWhole, room.lineWhole, sizeof lineWhole);
        std::memcpy (lineT, room.lineT, sizeof lineT);
        for (int i = 0; i < Room::numCombs; ++i)
            skew[i] = room.combSkew[i];
        span = std::clamp (*std::min_element (lineWhole, lineWhole + lines) - 1, 1, most);
    }

    void putBack (Room& room) const
    {
        room.combIndex = index;
        store (room.combDamp, damp);
        store (room.lineDamp, lineDamp);
        room.silentSamples = silentSamples;
    }

    // True when the room rests on a sample of level |u|: silence after the
    // six seconds, which gives zeros and changes nothing. Else counts it.
    bool rests (float u)
    {
        const float level = std::abs (u);
        if (level < 1.0e-9f && silentSamples > silenceLimit)
            return true;
        silentSamples = level < 1.0e-6f ? silentSamples + 1 : 0;
        return false;
    }

    // n comb steps in which no frame wraps; r gets each step's reads.
    void combRun (const float* __restrict u, int n, float* __restrict r)
    {
        CombLanes d = damp;
        const float* older = ring + static_cast<size_t> (index) * lanes;
        const float* newer = ring + static_cast<size_t> ((index + 1) & ringMask) * lanes;
        // Lane i of the frame comb i's length ahead.
        float* at[Room::numCombs];
        for (int i = 0; i < Room::numCombs; ++i)
            at[i] = ring + static_cast<size_t> ((index + skew[i]) & ringMask) * lanes + i;
        simd::inFours (0, n, [&] (int j) {
            CombLanes a, b;
            load (a, older + j * lanes);
            load (b, newer + j * lanes);
            const CombLanes read = a + (b - a) * t;
            d += (read - d) * keep;
            const CombLanes in = d * combFeedback + u[j];
            for (int i = 0; i < Room::numCombs; ++i)
                at[i][j * lanes] = in[i];
            store (r + j * lanes, read);
        });
        index = (index + n) & ringMask;
        damp = d;
    }

    // Samples until the first comb frame to wrap, at most n.
    int combRunLength (int n) const
    {
        const int32_t size = ringMask + 1;
        int run = std::min (n, size - ((index + 1) & ringMask));
        for (int i = 0; i < Room::numCombs; ++i)
            run = std::min (run, size - ((index + skew[i]) & ringMask));
        return std::min (run, size - index);
    }

    // The network's taps for n steps from `first` on, none of whose frames
    // wraps; the guard frames past the ring give each read's newer sample.
    void lineReads (int32_t first, int n, float* __restrict taps) const
    {
        const float* frames = network.frames();
        const int32_t mask = network.size() - 1;
        const float* older[lines];
        for (int i = 0; i < lines; ++i)
            older[i] = frames + static_cast<size_t> ((first - lineWhole[i]) & mask) * lines + i;
        const LineLanes t { lineT[0], lineT[1], lineT[2], lineT[3] };
        // Each step's newer samples are the next step's older ones.
        LineLanes a { older[0][0], older[1][0], older[2][0], older[3][0] };
        simd::inFours (0, n, [&] (int j) {
            const int at = (j + 1) * lines;
            const LineLanes b { older[0][at], older[1][at], older[2][at], older[3][at] };
            const LineLanes tap = a + (b - a) * t;
            store (taps + j * lines, tap);
            a = b;
        });
    }

    int lineRunLength (int32_t first, int n) const
    {
        const int32_t size = network.size();
        for (int i = 0; i < lines; ++i)
            n = std::min (n, size - ((first - lineWhole[i]) & (size - 1)));
        return n;
    }

    // n active steps (at most span) of u, into the output pair.
    void run (const float* __restrict u, int n, float* __restrict outL, float* __restrict outR)
    {
        if (n == 0)
            return;
        alignas (32) float reads[most * lanes];
        for (int done = 0; done < n;)
        {
            const int len = combRunLength (n - done);
            combRun (u + done, len, reads + done * lanes);
            done += len;
        }
        alignas (32) float combSum[most];
        sumCombs (reads, n, combSum);

        alignas (32) float taps[most * lines];
        const int32_t written = network.index();
        for (int done = 0; done < n;)
        {
            const int len = lineRunLength (written + done, n - done);
            lineReads (written + done, len, taps + done * lines);
            done += len;
        }
        alignas (32) float half[most];
        sumTaps (taps, combSum, n, half, outL, outR);
        alignas (32) float in[most * lines];
        for (int j = 0; j < n; ++j)
        {
            in[j * lines] = 0.2f * combSum[j];
            in[j * lines + 1] = 0.2f * combSum[j];
            in[j * lines + 2] = 0.3f * u[j];
            in[j * lines + 3] = 0.3f * u[j];
        }
        LineLanes d = lineDamp;
        simd::inFours (0, n, [&] (int j) {
            LineLanes tap, toLines;
            load (tap, taps + j * lines);
            load (toLines, in + j * lines);
            d += ((tap - half[j]) - d) * keep;
            const LineLanes frame = d * lineFeedback + toLines;
            store (in + j * lines, frame);
        });
        lineDamp = d;
        network.write (in, n);
    }

    // n steps (at most span).
    void steps (const Room::Block& b, int first, int n)
    {
        alignas (32) float u[most];
        for (int j = 0; j < n; ++j)
            u[j] = (b.tapL[first + j] + b.tapR[first + j]) * echoSend + (b.xL[first + j] + b.xR[first + j]) * directSend;
        float* outL = b.outL + first;
        float* outR = b.outR + first;
        // The count grows by one a sample at most: while it stays short of
        // the limit, no sample of the run can find the room resting.
        if (silentSamples + n - 1 <= silenceLimit)
        {
            int quiet = n;
            while (quiet > 0 && std::abs (u[quiet - 1]) < 1.0e-6f)
                --quiet;
            silentSamples = quiet == 0 ? silentSamples + n : n - quiet;
            run (u, n, outL, outR);
            return;
        }
        for (int j = 0; j < n;)
        {
            int active = j;
            while (active < n && ! rests (u[active]))
                ++active;
            run (u + j, active - j, outL + j, outR + j);
            j = active;
            if (j < n)
            {
                outL[j] = outR[j] = 0.0f;
                ++j;
            }
        }
    }
};

[[gnu::always_inline]] inline void stepRoom (Room& room, const Room::Block& b, int n)
{
    RoomSteps s (room);
    for (int done = 0; done < n;)
    {
        const int len = std::min (n - done, s.span);
        s.steps (b, done, len);
        done += len;
    }
    s.putBack (room);
}
} // namespace

DRAVEL_KERNELS (roomKernels, stepRoom, (Room& room, const Room::Block& block, int n), (room, block, n))
} // namespace drv
