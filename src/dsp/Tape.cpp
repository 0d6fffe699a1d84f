#include "dsp/Tape.h"

#include "dsp/GridIndex.h"
#include "dsp/StepRandom.h"
#include "dsp/TurnSine.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void Tape::prepare (double sampleRate, int32_t tapeCentreSamples)
{
    rate = static_cast<float> (sampleRate);
    centre = static_cast<float> (tapeCentreSamples);
    flutterIncrement = 7.3f / rate;
    lines.allocate (3.0 * tapeCentreSamples + 4.0);
    zeroWrites = lines.size(); // freshly cleared
    wow.reset (0xdf9d15b8u, 0.6792448f, 0.7469813f, static_cast<float> (0.31 / sampleRate));
    drift.reset (0xf329f90du, -0.0758191f, 0.8997184f, static_cast<float> (0.11 / sampleRate));
}

void Tape::move()
{
    flutterPhase += flutterIncrement;
    if (flutterPhase >= 1.0f)
        flutterPhase -= 1.0f;
    wow.skip (1);
    drift.skip (1);
}

void Tape::rest (int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        move();
}

float Tape::advance (double ppqOut, const TapeDepth& depth)
{
    const double bars = ppqOut / 4.0;
    const int64_t thisBar = floorIndex (bars);
    if (thisBar != bar)
    {
        bar = thisBar;
        barOffset = stepRandom (thisBar, engineSeed, salt::barOffset) * 2.0f - 1.0f;
    }

    move();
    const float wobble = 0.6f * wow.value() + 0.04f * sinTurn (flutterPhase);
    const auto barPhase = static_cast<float> (bars - static_cast<double> (thisBar));

    const float ms = (sinHalfTurn (barPhase) * depth.tid * 4.0f * barOffset
                      + depth.band * wobble + depth.tonhojd * 4.5f * drift.value())
                     * depth.weight;
    return std::clamp (ms, -maxOffsetMs, maxOffsetMs);
}

void Tape::step (float& left, float& right, double ppqOut, const TapeDepth& depth)
{
    // At rest only the modulators move, so they are in phase when sound
    // returns. The bar offset is a function of the bar alone, drawn again
    // after the rest if the bar has changed. An all-zero ring
    // looks the same from any write position, so it is not advanced.
    if (resting (left, right))
    {
        move();
        left = right = 0.0f;
        return;
    }
    lines.write ({ left, right });
    zeroWrites = left == 0.0f && right == 0.0f ? zeroWrites + 1 : 0;
    const float delay = centre + advance (ppqOut, depth) * rate * 0.001f;
    float pair[2];
    lines.readWideband (DelayLine::split (delay), pair);
    left = pair[0];
    right = pair[1];
}
} // namespace drv
