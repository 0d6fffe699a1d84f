#pragma once
// The one vocabulary the kernels write lanes in: the compiler's vector types
// (GCC and clang both take them), whose operators act lane by lane exactly as
// the scalar operators do, and __builtin_shufflevector to move lanes. A
// kernel compiled for a wider set (DRAVEL_KERNELS) gets the wider registers
// from the same source. Loads, stores and bit casts go through memcpy, which
// the compiler turns into one move and which may alias anything.
//
// Two forms stay outside it, for reasons of their own: Pair (dsp/Pair.h),
// the stereo value the stages step one frame at a time, and the tape's AVX2
// read, whose cross-lane folds have no portable spelling.

#include <cstdint>
#include <cstring>

namespace drv::simd
{
using Floats4 = float __attribute__ ((vector_size (16)));
using Floats8 = float __attribute__ ((vector_size (32)));
using Ints4 = int32_t __attribute__ ((vector_size (16)));
using Ints8 = int32_t __attribute__ ((vector_size (32)));

// Lanes from memory, aligned or not. (Filled by reference: a vector return
// value would differ between the kernels' calling conventions.)
template <typename Lanes>
[[gnu::always_inline]] inline void load (Lanes& v, const void* at)
{
    std::memcpy (&v, at, sizeof v);
}

template <typename Lanes>
[[gnu::always_inline]] inline void store (void* at, const Lanes& v)
{
    std::memcpy (at, &v, sizeof v);
}

// The bits of a value as another type of the same size.
template <typename To, typename From>
[[gnu::always_inline]] inline To bitCast (const From& x)
{
    static_assert (sizeof (To) == sizeof (From), "a bit cast keeps the size");
    To y;
    std::memcpy (&y, &x, sizeof y);
    return y;
}
} // namespace drv::simd
