#include "dsp/Reswing.h"

#include "dsp/HitAnalysis.h"
#include "dsp/Smoothing.h"
#include "dsp/StepRandom.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void Reswing::prepare (double sampleRate, int32_t lookaheadSamples, int32_t maxShiftSamples)
{
    lookahead = lookaheadSamples;
    maxShift = maxShiftSamples;
    lines.allocate (2.0 * lookahead + 68.0);
    events.clear();
    oldDelay = newDelay = static_cast<float> (lookahead);
    crossfade = 1.0f;
    gain = gainTarget = 1.0f;
    rampCounter = 0;
    leadSamples = static_cast<int32_t> (0.016 * sampleRate);
    rampLength = static_cast<int32_t> (0.075 * sampleRate);
    clarityWindow = static_cast<int32_t> (0.04 * sampleRate);
    crossfadeStep = 1.0f / static_cast<float> (0.014 * sampleRate);
    towardCoef = timeCoefficient (0.004, sampleRate);
    backCoef = timeCoefficient (0.040, sampleRate);
}

float Reswing::clarity (const OnsetRecord& r, int64_t now, const DelayLine& analysisMid) const
{
    // Every fourth sample of the 40 ms before the hit.
    const auto age = static_cast<int32_t> (now - r.time);
    double sum = 0.0;
    if (clarityWindow >= 1)
        for (int32_t i = 0; i <= (clarityWindow - 1) / 4; ++i)
        {
            const double v = analysisMid.read (age + 8 + 4 * i);
            sum += v * v;
        }
    const int32_t quarter = clarityWindow / 4;
    const double rms = std::sqrt (sum / (quarter < 2 ? 1 : quarter));
    return std::clamp ((r.midPeak / static_cast<float> (std::max (rms, 0.00001)) - 2.0f) * 0.25f, 0.0f, 1.0f);
}

void Reswing::decide (OnsetRecord& r, const SwingBlock& swing, float averageStrength, int64_t now,
                      const DelayLine& analysisMid)
{
    r.step = static_cast<int64_t> (std::floor (4.0 * r.beat + 0.5));
    const int32_t s = static_cast<int32_t> (r.step & 15);
    const auto dev = static_cast<float> (4.0 * r.beat - static_cast<double> (r.step));

    float shift16 = 0.0f;
    float hitGain = 1.0f;
    if (swing.playing && ! r.kick)
    {
        const DnaPattern& p = swing.pattern;
        const float m = std::clamp (swing.mangd * swing.swingWeight, 0.0f, 1.0f);
        hitGain = 1.0f + (0.5f * p.velocity[s] + 0.55f - 1.0f) * 0.8f * m;
        if (r.strength < 0.6f * averageStrength && p.ghost[s] < 0.05f
            && stepRandom (r.step, engineSeed, salt::weakHit) < 0.3f * swing.stoka * swing.swingWeight)
            hitGain = 0.0f;
        shift16 = (p.offset[s] * swing.svang - dev) * m;

        const float c = clarity (r, now, analysisMid);
        shift16 *= c;
        hitGain = (hitGain - 1.0f) * c + 1.0f;
    }
    r.markShift = shift16 * 0.25f;
    r.shift = std::clamp (static_cast<float> (shift16 * swing.samplesPerSixteenth), static_cast<float> (-maxShift),
                          static_cast<float> (maxShift));

    // Start 16 ms before the earlier of the old and the new arrival, so the
    // move is complete before the transient passes.
    const float previous = events.empty() ? newDelay - static_cast<float> (lookahead) : events.back().shift;
    const int64_t start = std::max (now, r.time + lookahead + static_cast<int64_t> (std::min (r.shift, previous)) - leadSamples);
    events.push ({ start, r.shift, hitGain });
}

void Reswing::read (int64_t now, float& outL, float& outR)
{
    while (! events.empty() && events.front().start <= now)
    {
        const ShiftEvent& e = events.front();
        const float target = static_cast<float> (lookahead) + e.shift;
        if (target != newDelay)
        {
            oldDelay += (newDelay - oldDelay) * crossfade;
            newDelay = target;
            crossfade = 0.0f;
        }
        gainTarget = std::max (e.gain, 0.2f);
        rampCounter = rampLength;
        events.popFront();
    }

    if (rampCounter > 0)
    {
        --rampCounter;
        gain += (gainTarget - gain) * towardCoef;
    }
    else
    {
        gain += (1.0f - gain) * backCoef;
    }

    float to[2];
    lines.readWideband (DelayLine::split (newDelay), to);
    if (crossfade >= 1.0f)
    {
        outL = gain * to[0];
        outR = gain * to[1];
        return;
    }
    const float theta = crossfade * 1.5707963f;
    const float a = std::cos (theta), b = std::sin (theta);
    float from[2];
    lines.readWideband (DelayLine::split (oldDelay), from);
    outL = gain * (a * from[0] + b * to[0]);
    outR = gain * (a * from[1] + b * to[1]);
    crossfade = std::min (1.0f, crossfade + crossfadeStep);
}
} // namespace drv
