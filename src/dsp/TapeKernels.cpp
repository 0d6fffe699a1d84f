// The tape's delays and reads over a span, compiled for each instruction set
// a machine may offer. The delays are one plain loop over the span's
// modulator states, vectorised as the set allows with the scalar order of
// operations. A read's sixteen samples (eight frames of two) are eight-lane
// sums (sincHalves), and two reads in a row fold theirs side by side, in
// the order a single read folds its own, so every kernel gives the same bits.

#include "dsp/Tape.h"
#include "dsp/simd/Lanes.h"

namespace drv
{
namespace
{
// Each sample's delay, split into the oldest tap's frame and the row of the
// fraction's weights.
[[gnu::always_inline]] inline void placeReads (TapeSpan& span, int n, const TapeRead& read)
{
    for (int i = 0; i < n; ++i)
    {
        const auto delay = DelayLine::split (read.centre + span.offsetMs (i, read.depth) * read.rate * 0.001f);
        const int32_t first = (span.written[i] - delay.whole - SincTable::before) & read.mask;
        span.first[i] = span.written[i] < 0 ? -1 : first;
        span.row[i] = delay.t == 0.0f ? -1 : SincTable::row (delay.t);
    }
}

// Whether sample i needs no sum: silence at rest, the frame itself at a
// whole delay.
[[gnu::always_inline]] inline bool needsNoSum (const TapeSpan& reads, int i)
{
    return (reads.first[i] | reads.row[i]) < 0;
}

[[gnu::always_inline]] inline void readWithoutSum (const float* frames, const TapeSpan& reads, int i, float* left,
                                                   float* right)
{
    if (reads.first[i] < 0)
    {
        left[i] = right[i] = 0.0f;
        return;
    }
    const float* at = frames + static_cast<size_t> (reads.first[i] + SincTable::before) * 2;
    left[i] = at[0];
    right[i] = at[1];
}

[[gnu::always_inline]] inline const float* oldest (const float* frames, const TapeSpan& reads, int i)
{
    return frames + static_cast<size_t> (reads.first[i]) * 2;
}

[[gnu::always_inline]] inline const float* weights (const TapeSpan& reads, int i)
{
    return sincTable.rows[static_cast<size_t> (reads.row[i])].data();
}

[[gnu::always_inline]] inline void readOne (const float* frames, const TapeSpan& reads, int i, float* left,
                                            float* right)
{
    if (needsNoSum (reads, i))
    {
        readWithoutSum (frames, reads, i, left, right);
        return;
    }
    float out[2];
    sincReadPair (oldest (frames, reads, i), weights (reads, i), out);
    left[i] = out[0];
    right[i] = out[1];
}

[[gnu::always_inline]] inline void readPlain (TapeSpan& reads, int n, const TapeRead& read, float* left, float* right)
{
    placeReads (reads, n, read);
    for (int i = 0; i < n; ++i)
        readOne (read.frames, reads, i, left, right);
}

// Two reads in a row that both need their sums, for sets with eight-lane
// registers: each read's `even` and `odd` sums of sincReadPair are the low
// and high half of one eight-lane sum, and the two reads fold side by side.
[[gnu::always_inline]] inline void sincHalves (simd::Floats8& sums, const float* first, const float* w)
{
    simd::Floats8 weights, older, newer;
    simd::load (weights, w);
    simd::load (older, first);
    simd::load (newer, first + 8);
    sums = (0.0f + older * __builtin_shufflevector (weights, weights, 0, 0, 1, 1, 2, 2, 3, 3))
           + newer * __builtin_shufflevector (weights, weights, 4, 4, 5, 5, 6, 6, 7, 7);
}

[[gnu::always_inline]] inline void readTwo (const float* frames, const TapeSpan& reads, int i, float* left,
                                            float* right)
{
    simd::Floats8 a, b;
    sincHalves (a, oldest (frames, reads, i), weights (reads, i));
    sincHalves (b, oldest (frames, reads, i + 1), weights (reads, i + 1));
    const simd::Floats8 both = __builtin_shufflevector (a, b, 0, 1, 2, 3, 8, 9, 10, 11)
                               + __builtin_shufflevector (a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    const simd::Floats8 sums = both + __builtin_shufflevector (both, both, 2, 3, 2, 3, 6, 7, 6, 7);
    // (left i, left i + 1, right i, right i + 1)
    const simd::Floats4 sides = __builtin_shufflevector (sums, sums, 0, 4, 1, 5);
    simd::storeLow (left + i, sides);
    simd::storeHigh (right + i, sides);
}

[[gnu::always_inline]] inline void readPairs (TapeSpan& reads, int n, const TapeRead& read, float* left, float* right)
{
    placeReads (reads, n, read);
    for (int i = 0; i < n;)
    {
        if (i + 1 < n && ! needsNoSum (reads, i) && ! needsNoSum (reads, i + 1))
        {
            readTwo (read.frames, reads, i, left, right);
            i += 2;
            continue;
        }
        readOne (read.frames, reads, i, left, right);
        ++i;
    }
}
} // namespace

// Four-lane registers read one sample at a time: there the pairs' eight-lane
// sums cost more than they save.
DRAVEL_KERNELS_EACH (tapeKernels, readPlain, readPairs, readPlain,
                     (TapeSpan & reads, int n, const TapeRead& read, float* left, float* right),
                     (reads, n, read, left, right))
} // namespace drv
