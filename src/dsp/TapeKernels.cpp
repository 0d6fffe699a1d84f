// The tape's delays and reads over a span, compiled for each instruction set
// a machine may offer. The delays are one plain loop over the span's
// modulator states, vectorised as the set allows with the scalar order of
// operations. On AVX2 a read's sixteen samples (eight frames of two) are two
// registers, weighed and summed in the order the SSE read sums them, so
// every kernel gives the same bits.

#include "dsp/Tape.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DRAVEL_TAPE_AVX2 1
#else
#define DRAVEL_TAPE_AVX2 0
#endif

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

[[gnu::always_inline]] inline void readPlain (TapeSpan& reads, int n, const TapeRead& read, float* left, float* right)
{
    placeReads (reads, n, read);
    for (int i = 0; i < n; ++i)
    {
        if (needsNoSum (reads, i))
        {
            readWithoutSum (read.frames, reads, i, left, right);
            continue;
        }
        float out[2];
        sincReadPair (oldest (read.frames, reads, i), weights (reads, i), out);
        left[i] = out[0];
        right[i] = out[1];
    }
}

#if DRAVEL_TAPE_AVX2
// The SSE read keeps taps 0-1 and 4-5 in one sum and 2-3 and 6-7 in another,
// each started from zero; here they are the low and high halves of one sum,
// which two samples then fold together.
DRAVEL_TARGET_AVX2 inline __m256 halves (const float* frames, const TapeSpan& reads, int i)
{
    const __m256i lowTaps = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i highTaps = _mm256_setr_epi32 (4, 4, 5, 5, 6, 6, 7, 7);
    const float* first = oldest (frames, reads, i);
    const __m256 w = _mm256_loadu_ps (weights (reads, i));
    const __m256 older = _mm256_mul_ps (_mm256_loadu_ps (first), _mm256_permutevar8x32_ps (w, lowTaps));
    const __m256 newer = _mm256_mul_ps (_mm256_loadu_ps (first + 8), _mm256_permutevar8x32_ps (w, highTaps));
    return _mm256_add_ps (_mm256_add_ps (_mm256_setzero_ps(), older), newer);
}

// Two samples' halves summed as the SSE read sums them: lanes 0 and 1 of
// each 128-bit half hold a sample's left and right.
DRAVEL_TARGET_AVX2 inline __m256 fold (__m256 a, __m256 b)
{
    const __m256 both = _mm256_add_ps (_mm256_permute2f128_ps (a, b, 0x20), _mm256_permute2f128_ps (a, b, 0x31));
    return _mm256_add_ps (both, _mm256_shuffle_ps (both, both, _MM_SHUFFLE (3, 2, 3, 2)));
}

DRAVEL_TARGET_AVX2 void readAvx2 (TapeSpan& reads, int n, const TapeRead& read, float* left, float* right)
{
    placeReads (reads, n, read);
    for (int i = 0; i < n;)
    {
        if (i + 1 < n && ! needsNoSum (reads, i) && ! needsNoSum (reads, i + 1))
        {
            const __m256 pairs = fold (halves (read.frames, reads, i), halves (read.frames, reads, i + 1));
            // (left i, left i + 1, right i, right i + 1)
            const __m128 sides = _mm_unpacklo_ps (_mm256_castps256_ps128 (pairs), _mm256_extractf128_ps (pairs, 1));
            _mm_storel_pi (reinterpret_cast<__m64*> (left + i), sides);
            _mm_storeh_pi (reinterpret_cast<__m64*> (right + i), sides);
            i += 2;
            continue;
        }
        if (needsNoSum (reads, i))
            readWithoutSum (read.frames, reads, i, left, right);
        else
        {
            const __m128 pair = _mm256_castps256_ps128 (fold (halves (read.frames, reads, i), _mm256_setzero_ps()));
            left[i] = _mm_cvtss_f32 (pair);
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (pair, pair, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        ++i;
    }
}
#endif
} // namespace

#if DRAVEL_TAPE_AVX2
DRAVEL_KERNELS_EACH (tapeKernels, readPlain, readAvx2, readPlain,
                     (TapeSpan & reads, int n, const TapeRead& read, float* left, float* right),
                     (reads, n, read, left, right))
#else
DRAVEL_KERNELS (tapeKernels, readPlain, (TapeSpan & reads, int n, const TapeRead& read, float* left, float* right),
                (reads, n, read, left, right))
#endif
} // namespace drv
