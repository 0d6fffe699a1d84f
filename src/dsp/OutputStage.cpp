#include "dsp/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void OutputStage::prepare (double sampleRate)
{
    const auto rate = static_cast<float> (sampleRate);
    lowFollower.setTimes (0.0005, 0.140, sampleRate);
    levelFollower.setTimes (0.001, 0.200, sampleRate);
    split.prepare (crossoverHz, rate);
    limiter.prepare (sampleRate);
}

bool OutputStage::resting (const OutputSources& in) const
{
    return restWhenSilent && in.dryL == 0.0f && in.dryR == 0.0f && in.low == 0.0f && in.highL == 0.0f
           && in.highR == 0.0f && in.tapL == 0.0f && in.tapR == 0.0f && in.roomL == 0.0f && in.roomR == 0.0f
           && split.atRest() && limiter.resting();
}

void OutputStage::step (const OutputSources& in, float mix, float outGain, float& outL, float& outR)
{
    if (resting (in))
    {
        // The followers still fall, as they would under the full step.
        lowFollower.process (0.0f);
        limiter.rest (outL, outR);
        levelFollower.process (0.0f);
        return;
    }
    const float duck = 1.0f - 0.65f * std::clamp (3.0f * lowFollower.process (std::abs (in.low)), 0.0f, 1.0f);

    const float wetL = in.low + in.highL + duck * (0.8f * in.tapL + 0.7f * in.roomL);
    const float wetR = in.low + in.highR + duck * (0.8f * in.tapR + 0.7f * in.roomR);
    const float yL = in.dryL + mix * (wetL - in.dryL);
    const float yR = in.dryR + mix * (wetR - in.dryR);

    float lowSum;
    const Pair band = split.split (yL, yR, lowSum);
    const float monoLow = 0.5f * lowSum;

    const Pair out = limiter.step (outGain * (band + Pair (monoLow, monoLow)));
    outL = out.left();
    outR = out.right();
    levelFollower.process (abs (out).larger());
}

// One loop with the step inside it, states kept in registers across samples.
[[gnu::flatten]] void OutputStage::process (const OutputBlock& in, int n, float mix, float outGain, float* outL, float* outR)
{
    for (int i = 0; i < n; ++i)
    {
        const OutputSources frame { in.dryL[i], in.dryR[i], in.low[i], in.highL[i], in.highR[i],
                                    in.tapL[i], in.tapR[i], in.roomL[i], in.roomR[i] };
        step (frame, mix, outGain, outL[i], outR[i]);
    }
}
} // namespace drv
