#include "dsp/Limiter.h"

#include <cmath>

namespace drv
{
void Limiter::prepare (double sampleRate)
{
    envelope = {};
    envelope.downCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.0004 * sampleRate)));
    envelope.upCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
    envelope.holdDecay = static_cast<float> (std::exp (-1.0 / (0.004 * sampleRate)));
    ring = {};
    ringIndex = 0;
    quietFrames = lookahead;
}
} // namespace drv
