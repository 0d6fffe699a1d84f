#pragma once
// The output stage puts the paths back together and makes the result safe:
// the delayed low band, the processed high band, the echo and the room are
// summed, echo and room ducked under the kick, the sum blended with the dry
// pair by `mix`, made mono below 120 Hz, scaled by the output gain and held
// below the ceiling by the look-ahead limiter.

#include "dsp/Crossover.h"
#include "dsp/Limiter.h"
#include "dsp/Smoothing.h"
#include "dsp/simd/Isa.h"

#include <algorithm>

namespace drv
{
// One sample's worth of every path that reaches the mix.
struct OutputSources
{
    float dryL = 0.0f, dryR = 0.0f; // input, delayed
    float low = 0.0f;               // mono low band, delayed
    float highL = 0.0f, highR = 0.0f; // high band after the freeze
    float tapL = 0.0f, tapR = 0.0f; // echo
    float roomL = 0.0f, roomR = 0.0f;
};

// A block of each path, as OutputSources holds one sample.
struct OutputBlock
{
    const float *dryL, *dryR, *low, *highL, *highR, *tapL, *tapR, *roomL, *roomR;
};

// The output stage's settings: the dry/wet blend and the output gain.
struct OutputSettings
{
    float mix = 1.0f;
    float outGain = 1.0f;
};

struct OutputStage
{
    static constexpr float crossoverHz = 120.0f;

    // Zeroes the crossover and the limiter; the followers keep their values.
    // Picks the block kernel for the instruction set.
    void prepare (double sampleRate, simd::Isa isa);

    void set (const OutputSettings& s) { settings = s; }

    // The finished frame, at most Limiter::ceiling in magnitude.
    void step (const OutputSources& in, float& outL, float& outR);
    // n frames; exactly what step gives frame by frame.
    void process (const OutputBlock& in, int n, float* outL, float* outR)
    {
        kernel.run (*this, in, n, settings.mix, settings.outGain, outL, outR);
    }

    // The gain echo and room keep under a low band whose follower stands at lowLevel.
    // std::clamp to 0 … 1 spelt as max then min (the same result, NaN
    // included), which compilers lay across frames.
    static float duckFor (float lowLevel)
    {
        return 1.0f - 0.65f * std::min (std::max (3.0f * lowLevel, 0.0f), 1.0f);
    }

    // One channel of the sum, ducked and blended with the dry side by mix.
    static float blend (float dry, float low, float high, float tap, float room, float duck, float mix)
    {
        const float wet = low + high + duck * (0.8f * tap + 0.7f * room);
        return dry + mix * (wet - dry);
    }

    // One channel's high band with the mono low band (half the low band of
    // L + R) added back, gained: what enters the limiter.
    static float gained (float high, float lowSum, float outGain) { return outGain * (high + 0.5f * lowSum); }

    // The mixed frame made mono below 120 Hz and gained (spare lanes zero).
    static Pair monoLowGained (MonoLowSplit& split, float yL, float yR, float outGain)
    {
        float lowSum;
        const Pair band = split.split (yL, yR, lowSum);
        return Pair (gained (band.left(), lowSum, outGain), gained (band.right(), lowSum, outGain));
    }

    float outputLevel() const { return levelFollower.state; }

    // True when silence in would give zeros and move only the limiter's hold
    // counter: crossover and followers at zero, the limiter at rest.
    bool resting() const
    {
        return restWhenSilent && split.resting() && limiter.resting() && lowFollower.state == 0.0f
               && levelFollower.state == 0.0f;
    }
    // n silent frames at rest.
    void rest (int64_t n)
    {
        if (n <= 0)
            return;
        float l, r;
        limiter.rest (l, r);
    }

    // Once per block: crossover and follower states that are only residue
    // become exact zeros.
    void settle()
    {
        lowFollower.settle();
        split.settle();
        limiter.settle();
        levelFollower.settle();
    }

    // The 120 Hz split of each channel, of which only the mono low band is kept.
    Follower lowFollower;
    MonoLowSplit split;
    Limiter limiter;
    Follower levelFollower;
    OutputSettings settings;
    bool restWhenSilent = true; // false: always the full step (the plain form)

    using Kernel = void (*) (OutputStage&, const OutputBlock&, int n, float mix, float outGain, float* outL,
                             float* outR);
    simd::Picked<Kernel> kernel;

private:
    // Every path silent, the crossover's states at zero and the limiter at
    // rest: the step would give zeros and move only the followers.
    bool restingOn (const OutputSources& in) const;
};

// The block loop for each instruction set (OutputKernels.cpp).
extern const simd::KernelSet<OutputStage::Kernel> outputKernels;
} // namespace drv
