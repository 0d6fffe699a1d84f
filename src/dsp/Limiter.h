#pragma once
// The 64-sample look-ahead limiter behind the floor guarantee: no sample leaves
// it above `ceiling` in magnitude. The gain computed from a frame's peak reaches
// that frame when it leaves the ring 64 samples later; the peak is held for the
// whole window before it decays, and a final clamp catches what the smoothed
// gain has not yet pulled down.

#include <cstdint>

namespace drv
{
struct Limiter
{
    static constexpr float ceiling = 0.96605086f; // -0.3 dBFS
    static constexpr int32_t lookahead = 64;

    void prepare (double sampleRate);

    // One frame in, the frame of 64 samples ago out, gained and clamped.
    void step (float inL, float inR, float& outL, float& outR);

    float hold = 0.0f;
    int32_t holdCounter = 0;
    float gain = 1.0f;
    float downCoef = 0.0f;
    float upCoef = 0.0f;
    float holdDecay = 0.0f;
    float ringL[lookahead] {};
    float ringR[lookahead] {};
    int32_t ringIndex = 0;
};
} // namespace drv
