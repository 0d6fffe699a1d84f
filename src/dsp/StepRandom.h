#pragma once
// Deterministic randomness: the same step, seed and salt always give the same
// value, so a render is repeatable and a decision taken for a sixteenth does
// not depend on block boundaries.

#include <cstdint>

namespace drv
{
// The engine's seed for every stepRandom draw.
constexpr uint32_t engineSeed = 0x7e4711u;

// The first four steps of the lowbias32 mixer.
constexpr uint32_t hashL (uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return x;
}

// The whole lowbias32 mixer.
constexpr uint32_t hash32 (uint32_t x)
{
    x = hashL (x);
    return x ^ (x >> 16);
}

// A value in [0, 1) for step n (truncated to 32 bits), seed and salt.
inline float stepRandom (int64_t n, uint32_t seed, uint32_t salt)
{
    const uint32_t a = hashL (static_cast<uint32_t> (n) + 0x632be59bu);
    uint32_t b = a ^ (a >> 16) ^ (seed * 0x9e3779b9u);
    b = hashL (b);
    b ^= b >> 16;
    const uint32_t h = hashL ((b * 0x9e3779b9u) ^ salt);
    return static_cast<float> ((h >> 8) ^ (h >> 24)) * (1.0f / 16777216.0f);
}

// Salts of the stages' draws.
namespace salt
{
constexpr uint32_t weakHit = 0xcdaba68au;
constexpr uint32_t throwHit = 0x8c8fd864u;
constexpr uint32_t ghostNote = 0x7f3122a1u;
constexpr uint32_t barOffset = 0x717b27cdu;
constexpr uint32_t icing = 0x1a0263dbu;
} // namespace salt
} // namespace drv
