#pragma once
// The one vocabulary the kernels write lanes in: the compiler's vector types
// (GCC and clang both take them), whose operators act lane by lane exactly as
// the scalar operators do, and __builtin_shufflevector to move lanes. A
// kernel compiled for a wider set (DRAVEL_KERNELS) gets the wider registers
// from the same source, and a machine without vector registers gets the
// same arithmetic lane by lane. Loads, stores and bit casts go through
// memcpy, which the compiler turns into one move and which may alias
// anything. The stereo value the stages step frame by frame (dsp/Pair.h)
// is four of these lanes.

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

// The low or the high two lanes of four to memory.
[[gnu::always_inline]] inline void storeLow (float* at, const Floats4& v)
{
    std::memcpy (at, &v, 2 * sizeof (float));
}

[[gnu::always_inline]] inline void storeHigh (float* at, const Floats4& v)
{
    std::memcpy (at, reinterpret_cast<const char*> (&v) + 2 * sizeof (float), 2 * sizeof (float));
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

// Two floats (a stereo frame) into the low lanes of four, the high lanes
// zero: one 64-bit load, which clears the rest of the register itself.
[[gnu::always_inline]] inline Floats4 loadLow (const float* at)
{
    using Words = int64_t __attribute__ ((vector_size (16)));
    int64_t two;
    std::memcpy (&two, at, sizeof two);
    return bitCast<Floats4> (Words { two, 0 });
}

// The halves of eight lanes, and eight lanes from two halves. (Eight-lane
// values go by reference, as above.)
template <typename Wide>
[[gnu::always_inline]] inline auto lowHalf (const Wide& v)
{
    return __builtin_shufflevector (v, v, 0, 1, 2, 3);
}

template <typename Wide>
[[gnu::always_inline]] inline auto highHalf (const Wide& v)
{
    return __builtin_shufflevector (v, v, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline void join (Floats8& to, Floats4 low, Floats4 high)
{
    to = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Whether any lane of a comparison's mask is set: the lanes folded.
[[gnu::always_inline]] inline bool anySet (Ints4 x)
{
    x |= __builtin_shufflevector (x, x, 2, 3, 0, 1);
    x |= __builtin_shufflevector (x, x, 1, 0, 3, 2);
    return x[0] != 0;
}

[[gnu::always_inline]] inline bool anySet (const Ints8& v)
{
    Ints4 low, high;
    load (low, &v);
    load (high, reinterpret_cast<const char*> (&v) + sizeof low);
    return anySet (low | high);
}

// Each lane's magnitude: the sign bit cleared, as std::abs does.
[[gnu::always_inline]] inline Floats4 abs (Floats4 x)
{
    return bitCast<Floats4> (bitCast<Ints4> (x) & 0x7fffffff);
}

// Per lane, a > b ? a : b and a < b ? a : b: a NaN in either gives b (the
// order of the SSE max and min), so std::clamp's comparisons can be built
// from them.
[[gnu::always_inline]] inline Floats4 greater (Floats4 a, Floats4 b)
{
    return a > b ? a : b;
}

[[gnu::always_inline]] inline Floats4 lesser (Floats4 a, Floats4 b)
{
    return a < b ? a : b;
}

// body (i) for each i of [from, to), four to a turn of the loop: a step
// whose samples form one chain of dependent operations cannot go wide, but
// can pay the loop's own count, compare and branch once per four samples.
template <typename Body>
[[gnu::always_inline]] inline void inFours (int from, int to, Body body)
{
    int i = from;
    for (; i + 4 <= to; i += 4)
    {
        body (i);
        body (i + 1);
        body (i + 2);
        body (i + 3);
    }
    for (; i < to; ++i)
        body (i);
}
} // namespace drv::simd
