#include "dsp/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void OutputStage::prepare (double sampleRate, simd::Isa isa)
{
    kernel = outputKernels.pick (isa);
    const auto rate = static_cast<float> (sampleRate);
    lowFollower.setTimes (0.0005, 0.140, sampleRate);
    levelFollower.setTimes (0.001, 0.200, sampleRate);
    split.prepare (crossoverHz, rate);
    limiter.prepare (sampleRate);
}

bool OutputStage::restingOn (const OutputSources& in) const
{
    return restWhenSilent && in.dryL == 0.0f && in.dryR == 0.0f && in.low == 0.0f && in.highL == 0.0f
           && in.highR == 0.0f && in.tapL == 0.0f && in.tapR == 0.0f && in.roomL == 0.0f && in.roomR == 0.0f
           && split.resting() && limiter.resting();
}

void OutputStage::step (const OutputSources& in, float& outL, float& outR)
{
    const auto [mix, outGain] = settings;
    if (restingOn (in))
    {
        // The followers still fall, as they would under the full step.
        lowFollower.process (0.0f);
        limiter.rest (outL, outR);
        levelFollower.process (0.0f);
        return;
    }
    const float duck = duckFor (lowFollower.process (std::abs (in.low)));
    const float yL = blend (in.dryL, in.low, in.highL, in.tapL, in.roomL, duck, mix);
    const float yR = blend (in.dryR, in.low, in.highR, in.tapR, in.roomR, duck, mix);
    const Pair out = limiter.step (monoLowGained (split, yL, yR, outGain));
    outL = out.left();
    outR = out.right();
    levelFollower.process (abs (out).larger());
}

} // namespace drv
