#pragma once
// A stereo pair of samples that a stage steps as one value: four lanes
// (simd/Lanes.h), left and right in lanes 0 and 1 and zeros in the spare
// two, unless a stage carries a second pair there (joined). Every operation
// works lane by lane as the scalar operation does (IEEE add, subtract,
// multiply and divide; clamp with std::clamp's comparisons), so a filter run
// on a pair gives bit for bit what it gives on each channel alone.

#include "dsp/simd/Lanes.h"

#include <algorithm>
#include <cstring>

namespace drv
{
struct Pair
{
    simd::Floats4 v {};

    Pair() = default;
    Pair (float left, float right) : v { left, right, 0.0f, 0.0f } {}
    explicit Pair (simd::Floats4 lanes) : v (lanes) {}

    float left() const { return v[0]; }
    float right() const { return v[1]; }
    // Right and left exchanged (the spare lanes exchange among themselves).
    Pair swapped() const { return Pair (__builtin_shufflevector (v, v, 1, 0, 3, 2)); }
    float larger() const { return std::max (v[0], v[1]); }

    // Two pairs in one value: `first` in lanes 0 and 1, `second` in the
    // spare lanes; first() and second() take them apart again.
    static Pair joined (Pair first, Pair second) { return Pair (__builtin_shufflevector (first.v, second.v, 0, 1, 4, 5)); }
    Pair first() const { return Pair (__builtin_shufflevector (v, simd::Floats4 {}, 0, 1, 4, 5)); }
    Pair second() const { return Pair (__builtin_shufflevector (v, simd::Floats4 {}, 2, 3, 4, 5)); }

    // Two floats side by side in memory (a stereo frame); spare lanes zero.
    static Pair load (const float* frame) { return Pair (simd::loadLow (frame)); }
    void store (float* frame) const { simd::storeLow (frame, v); }

    friend Pair abs (Pair x) { return Pair (simd::abs (x.v)); }

    friend Pair operator+ (Pair a, Pair b) { return Pair (a.v + b.v); }
    friend Pair operator- (Pair a, Pair b) { return Pair (a.v - b.v); }
    friend Pair operator* (Pair a, Pair b) { return Pair (a.v * b.v); }
    friend Pair operator/ (Pair a, Pair b) { return Pair (a.v / b.v); }
    static Pair both (float x) { return Pair (simd::Floats4 { x, x, x, x }); }

    // std::clamp (x, lo, hi) per lane: (x < lo) ? lo : (hi < x) ? hi : x,
    // a NaN lane included.
    friend Pair clamp (Pair x, float lo, float hi)
    {
        return Pair (simd::lesser (both (hi).v, simd::greater (both (lo).v, x.v)));
    }

    // A float meets the pair as the same value in both lanes.
    friend Pair operator+ (Pair a, float b) { return a + both (b); }
    friend Pair operator+ (float a, Pair b) { return both (a) + b; }
    friend Pair operator- (Pair a, float b) { return a - both (b); }
    friend Pair operator- (float a, Pair b) { return both (a) - b; }
    friend Pair operator* (Pair a, float b) { return a * both (b); }
    friend Pair operator* (float a, Pair b) { return both (a) * b; }
    friend Pair operator/ (Pair a, float b) { return a / both (b); }
    Pair& operator+= (Pair b) { return *this = *this + b; }
};

// A float as a value of T: itself, or the same value in both lanes of a
// Pair, so a coefficient is spread once rather than at every use.
template <typename T>
T spread (float x);

template <>
inline float spread<float> (float x)
{
    return x;
}

template <>
inline Pair spread<Pair> (float x)
{
    return Pair::both (x);
}
} // namespace drv
