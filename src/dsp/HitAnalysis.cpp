#include "dsp/HitAnalysis.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void HitAnalysis::prepare (double sampleRate, int32_t lookaheadSamples)
{
    rate = static_cast<float> (sampleRate);
    lookahead = lookaheadSamples;
    mid.allocate (sampleRate + 4.0);
    low.allocate (sampleRate + 4.0);
    records.clear();
    describeAge = static_cast<int32_t> (0.020 * sampleRate);
    removeAge = static_cast<int32_t> (0.060 * sampleRate);
    arrivalGuard = static_cast<int32_t> (0.002 * sampleRate);
    boxDecimation = std::max (1, static_cast<int32_t> (std::lround (sampleRate / 48000.0)));
    holdOffLength = static_cast<int32_t> (0.045 * sampleRate);
    holdOff = 0;
    lowPassCoef = frequencyCoefficient (90.0, sampleRate);
    lowPass = 0.0f;
    fast = {};
    slow = {};
    fast.setTimes (0.0005, 0.012, sampleRate);
    slow.setTimes (0.025, 0.180, sampleRate);
    frame.assign (static_cast<size_t> (std::max (lookahead, describeAge)), 0.0f);
}

void HitAnalysis::setSensitivity (float kanslighet)
{
    onsetRatio = 2.6f - 1.35f * std::clamp (kanslighet, 0.0f, 1.0f);
}

void HitAnalysis::detect (float midSample, int64_t now, double beat)
{
    lowPass += (midSample - lowPass) * lowPassCoef;
    const float d = std::abs (midSample - lowPass);
    fast.process (d);
    slow.process (d);
    if (holdOff > 0)
    {
        --holdOff;
        return;
    }
    if (fast.state > absoluteThreshold && fast.state > slow.state * onsetRatio)
    {
        // A full list loses the onset, but the hold-off still applies.
        holdOff = holdOffLength;
        OnsetRecord r;
        r.time = now;
        r.strength = fast.state;
        r.beat = beat;
        if (records.push (r))
            lastOnsetPosition = beat * 4.0;
    }
}

void HitAnalysis::describeTiming (OnsetRecord& r, int64_t now)
{
    const int64_t age = now - r.time;
    const int32_t n = static_cast<int32_t> (std::min<int64_t> (age, 2048));
    float midPeak = 0.0f, lowPeak = 0.0f;
    for (int32_t k = 0; k < n; ++k)
    {
        const auto delay = static_cast<int32_t> (age - k);
        midPeak = std::max (midPeak, std::abs (mid.read (delay)));
        lowPeak = std::max (lowPeak, std::abs (low.read (delay)));
    }
    r.midPeak = midPeak;
    r.kick = lowPeak > 0.06f && lowPeak > 1.3f * midPeak;
    r.decided = true;
    averageStrength += (r.strength - averageStrength) * 0.05f;
}

int32_t HitAnalysis::boxAgeFor (float shiftSamples) const
{
    const int32_t earlier = std::min (static_cast<int32_t> (shiftSamples), 0);
    return std::max (describeAge, lookahead + earlier - arrivalGuard);
}

void HitAnalysis::describeBox (OnsetRecord& r, int64_t now)
{
    // Above about 72 kHz the frame is averaged down to 48 kHz or near it: the
    // box features need no more, and the pitch search's cost grows with the
    // square of the rate, which would burden a single audio block.
    const int64_t age = now - r.time;
    const auto n = static_cast<int32_t> (std::min<int64_t> (age, static_cast<int64_t> (frame.size())));
    const int32_t d = boxDecimation;
    const int32_t m = n / d;
    for (int32_t k = 0; k < m; ++k)
    {
        float sum = 0.0f;
        for (int32_t j = 0; j < d; ++j)
            sum += mid.read (static_cast<int32_t> (age - (k * d + j)));
        frame[static_cast<size_t> (k)] = sum / static_cast<float> (d);
    }
    const float frameRate = rate / static_cast<float> (d);
    r.box = boxOf (frame.data(), m, frameRate);
    r.boxed = true;
}
} // namespace drv
