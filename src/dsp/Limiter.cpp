#include "dsp/Limiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace drv
{
void Limiter::prepare (double sampleRate)
{
    hold = 0.0f;
    holdCounter = 0;
    gain = 1.0f;
    downCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.0004 * sampleRate)));
    upCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
    holdDecay = static_cast<float> (std::exp (-1.0 / (0.004 * sampleRate)));
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    ringIndex = 0;
    quietFrames = lookahead;
}
} // namespace drv
