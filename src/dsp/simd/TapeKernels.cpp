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
// Each sample's delay, split into the oldest tap's frame and the fraction.
[[gnu::always_inline]] inline void placeReads (TapeSpan& span, int n, const TapeRead& read)
{
    for (int i = 0; i < n; ++i)
    {
        const auto delay = DelayLine::split (read.centre + span.offsetMs (i, read.depth) * read.rate * 0.001f);
        const int32_t first = (span.written[i] - delay.whole - SincTable::before) & read.mask;
        span.first[i] = span.written[i] < 0 ? -1 : first;
        span.t[i] = delay.t;
    }
}

// The reads that need no sum: silence at rest, the frame itself at a whole
// delay. Otherwise the oldest tap's frame, for the windowed sinc.
[[gnu::always_inline]] inline const float* oldestOrDone (const float* frames, const TapeSpan& reads, int i,
                                                         float* left, float* right)
{
    const int32_t first = reads.first[i];
    if (first < 0)
    {
        left[i] = right[i] = 0.0f;
        return nullptr;
    }
    const float* oldest = frames + static_cast<size_t> (first) * 2;
    if (reads.t[i] == 0.0f)
    {
        left[i] = oldest[2 * SincTable::before];
        right[i] = oldest[2 * SincTable::before + 1];
        return nullptr;
    }
    return oldest;
}

void baseline (TapeSpan& reads, int n, const TapeRead& read, float* left, float* right)
{
    placeReads (reads, n, read);
    for (int i = 0; i < n; ++i)
        if (const float* oldest = oldestOrDone (read.frames, reads, i, left, right))
        {
            float out[2];
            sincReadPair (oldest, sincTable.weights (reads.t[i]).data(), out);
            left[i] = out[0];
            right[i] = out[1];
        }
}

#if DRAVEL_TAPE_AVX2
// The SSE read keeps taps 0-1 and 4-5 in one sum and 2-3 and 6-7 in another,
// each started from zero; here they are the low and high halves of one sum.
DRAVEL_TARGET_AVX2 void avx2 (TapeSpan& reads, int n, const TapeRead& read, float* left, float* right)
{
    placeReads (reads, n, read);
    const __m256i lowTaps = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i highTaps = _mm256_setr_epi32 (4, 4, 5, 5, 6, 6, 7, 7);
    for (int i = 0; i < n; ++i)
        if (const float* oldest = oldestOrDone (read.frames, reads, i, left, right))
        {
            const __m256 w = _mm256_loadu_ps (sincTable.weights (reads.t[i]).data());
            const __m256 older = _mm256_mul_ps (_mm256_loadu_ps (oldest), _mm256_permutevar8x32_ps (w, lowTaps));
            const __m256 newer = _mm256_mul_ps (_mm256_loadu_ps (oldest + 8), _mm256_permutevar8x32_ps (w, highTaps));
            const __m256 sum = _mm256_add_ps (_mm256_add_ps (_mm256_setzero_ps(), older), newer);
            const __m128 both = _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
            const __m128 pair = _mm_add_ps (both, _mm_movehl_ps (both, both));
            left[i] = _mm_cvtss_f32 (pair);
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (pair, pair, _MM_SHUFFLE (1, 1, 1, 1)));
        }
}
#endif
} // namespace

namespace tapeKernels
{
Tape::Kernel pick (simd::Isa isa)
{
#if DRAVEL_TAPE_AVX2
    if (isa == simd::Isa::avx2 && simd::available (isa))
        return avx2;
#endif
    (void) isa;
    return baseline;
}
} // namespace tapeKernels
} // namespace drv
