#pragma once
// A stereo pair of samples that a stage steps as one value. Every operation
// works lane by lane as the scalar operation does (IEEE add, subtract,
// multiply and divide; clamp with std::clamp's comparisons), so a filter run
// on a pair gives bit for bit what it gives on each channel alone. On SSE
// targets one vector instruction serves both lanes (the two spare lanes carry
// zeros); elsewhere, or with DRAVEL_NO_SIMD defined, the pair is two floats.

#if (defined(__SSE__) || defined(_M_X64)) && ! defined(DRAVEL_NO_SIMD)
#define DRAVEL_PAIR_SSE 1
#include <xmmintrin.h>
#else
#include <algorithm>
#include <cmath>
#endif

namespace drv
{
struct Pair
{
#if DRAVEL_PAIR_SSE
    __m128 v = _mm_setzero_ps();

    Pair() = default;
    Pair (float left, float right) : v (_mm_setr_ps (left, right, 0.0f, 0.0f)) {}
    explicit Pair (__m128 lanes) : v (lanes) {}

    float left() const { return _mm_cvtss_f32 (v); }
    float right() const { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
    // Right and left exchanged (the spare lanes exchange among themselves).
    Pair swapped() const { return Pair (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1))); }
    // std::max (left, right): maxss (b, a) is (b > a) ? b : a, a NaN included.
    float larger() const { return _mm_cvtss_f32 (_mm_max_ss (swapped().v, v)); }

    // Two floats side by side in memory (a stereo frame); spare lanes zero.
    static Pair load (const float* frame)
    {
        return Pair (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (frame))));
    }
    void store (float* frame) const { _mm_storel_pi (reinterpret_cast<__m64*> (frame), v); }

    friend Pair abs (Pair x) { return Pair (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.v)); }

    friend Pair operator+ (Pair a, Pair b) { return Pair (_mm_add_ps (a.v, b.v)); }
    friend Pair operator- (Pair a, Pair b) { return Pair (_mm_sub_ps (a.v, b.v)); }
    friend Pair operator* (Pair a, Pair b) { return Pair (_mm_mul_ps (a.v, b.v)); }
    friend Pair operator/ (Pair a, Pair b) { return Pair (_mm_div_ps (a.v, b.v)); }
    static Pair both (float x) { return Pair (_mm_set1_ps (x)); }

    // std::clamp (x, lo, hi) per lane: (x < lo) ? lo : (hi < x) ? hi : x.
    // maxps (lo, x) is (lo > x) ? lo : x and minps (hi, t) is (hi < t) ? hi : t,
    // a NaN lane included.
    friend Pair clamp (Pair x, float lo, float hi)
    {
        return Pair (_mm_min_ps (_mm_set1_ps (hi), _mm_max_ps (_mm_set1_ps (lo), x.v)));
    }
#else
    float l = 0.0f, r = 0.0f;

    Pair() = default;
    Pair (float left, float right) : l (left), r (right) {}

    float left() const { return l; }
    float right() const { return r; }
    Pair swapped() const { return { r, l }; }
    float larger() const { return std::max (l, r); }

    static Pair load (const float* frame) { return { frame[0], frame[1] }; }
    void store (float* frame) const
    {
        frame[0] = l;
        frame[1] = r;
    }

    friend Pair abs (Pair x) { return { std::abs (x.l), std::abs (x.r) }; }

    friend Pair operator+ (Pair a, Pair b) { return { a.l + b.l, a.r + b.r }; }
    friend Pair operator- (Pair a, Pair b) { return { a.l - b.l, a.r - b.r }; }
    friend Pair operator* (Pair a, Pair b) { return { a.l * b.l, a.r * b.r }; }
    friend Pair operator/ (Pair a, Pair b) { return { a.l / b.l, a.r / b.r }; }
    static Pair both (float x) { return { x, x }; }

    friend Pair clamp (Pair x, float lo, float hi) { return { std::clamp (x.l, lo, hi), std::clamp (x.r, lo, hi) }; }
#endif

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
