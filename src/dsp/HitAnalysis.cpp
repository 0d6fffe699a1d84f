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
    brightCoef = frequencyCoefficient (3000.0, sampleRate);
    brightLowPass = 0.0f;
    brightFast = {};
    brightSlow = {};
    brightFast.setTimes (0.0005, 0.012, sampleRate);
    brightSlow.setTimes (0.025, 0.180, sampleRate);
    searchLength = static_cast<int32_t> (0.020 * sampleRate);
    smoothLength = static_cast<int32_t> (0.004 * sampleRate);
    smoothCoef = timeCoefficient (0.0002, sampleRate);
    frame.assign (static_cast<size_t> (std::max ({ lookahead, describeAge, searchLength + smoothLength })), 0.0f);
}

void HitAnalysis::setSensitivity (float kanslighet)
{
    onsetRatio = 2.6f - 1.35f * std::clamp (kanslighet, 0.0f, 1.0f);
}

void HitAnalysis::detect (float midSample, int64_t now, double beat, double beatsPerSample)
{
    lowPass += (midSample - lowPass) * lowPassCoef;
    const float d = std::abs (midSample - lowPass);
    fast.process (d);
    slow.process (d);
    brightLowPass += (midSample - brightLowPass) * brightCoef;
    const float b = std::abs (midSample - brightLowPass);
    brightFast.process (b);
    brightSlow.process (b);
    if (holdOff > 0)
    {
        --holdOff;
        return;
    }
    const bool whole = fast.state > absoluteThreshold && fast.state > slow.state * onsetRatio;
    const bool bright = brightFast.state > absoluteThreshold && brightFast.state > brightSlow.state * onsetRatio;
    if (whole || bright)
    {
        // A full list loses the onset, but the hold-off still applies.
        holdOff = holdOffLength;
        if (records.full())
            return;
        const double back = refineAttack (bright && ! whole);
        OnsetRecord r;
        r.time = now - static_cast<int64_t> (std::ceil (back));
        r.strength = std::max (fast.state, brightFast.state);
        r.beat = beat - back * beatsPerSample;
        r.decideAge = describeAge;
        records.push (r);
        lastOnsetPosition = r.beat * 4.0;
    }
}

double HitAnalysis::refineAttack (bool bright)
{
    // The last 20 ms (plus a run-in for the filters), oldest first, rectified
    // and smoothed over 0.2 ms; in the band above 3 kHz when only that band
    // rose, so a kick's ripple under a hat cannot pull the start earlier.
    const int32_t n = searchLength + smoothLength;
    float lp = 0.0f, env = 0.0f;
    float* e = frame.data(); // scratch, free between descriptions
    for (int32_t k = 0; k < n; ++k)
    {
        const float x = mid.read (n - k);
        lp += (x - lp) * brightCoef;
        env += ((bright ? std::abs (x - lp) : std::abs (x)) - env) * smoothCoef;
        e[k] = env;
    }
    // The level the attack rose from (the quietest point searched: an earlier
    // sound's tail falls into it) and the attack's peak so far.
    int32_t floorAt = smoothLength;
    for (int32_t k = smoothLength; k < n; ++k)
        if (e[k] < e[floorAt])
            floorAt = k;
    int32_t peakAt = floorAt;
    for (int32_t k = floorAt; k < n; ++k)
        if (e[k] >= e[peakAt])
            peakAt = k;
    const float threshold = e[floorAt] + 0.2f * (e[peakAt] - e[floorAt]);
    // Back from the peak while above the threshold, bridging dips under 1 ms.
    const int32_t bridge = std::max (1, static_cast<int32_t> (0.001f * rate));
    int32_t i = peakAt;
    for (;;)
    {
        int32_t j = i - 1;
        while (j > floorAt && j >= i - bridge && e[j] < threshold)
            --j;
        if (j <= floorAt || j < i - bridge)
            break;
        i = j;
    }
    const float lo = e[i - 1], hi = e[i];
    const float frac = hi > lo ? std::clamp ((threshold - lo) / (hi - lo), 0.0f, 1.0f) : 1.0f;
    // Sample k of the scratch lies n − 1 − k samples before now.
    return static_cast<double> (n - 1 - i) + 1.0 - static_cast<double> (frac);
}

bool HitAnalysis::mayBeKick (const OnsetRecord& r, int64_t now) const
{
    const auto age = static_cast<int32_t> (now - r.time);
    float midPeak = 0.0f, lowPeak = 0.0f;
    for (int32_t delay = age; delay >= 1; --delay)
    {
        midPeak = std::max (midPeak, std::abs (mid.read (delay)));
        lowPeak = std::max (lowPeak, std::abs (low.read (delay)));
    }
    return lowPeak > 0.02f && lowPeak > 0.25f * midPeak;
}

void HitAnalysis::describeTiming (OnsetRecord& r, int64_t now)
{
    const int64_t age = now - r.time;
    const int32_t n = static_cast<int32_t> (std::min<int64_t> (age, 2048));
    float midPeak = 0.0f, lowPeak = 0.0f;
    double midEnergy = 0.0, lowEnergy = 0.0;
    for (int32_t k = 0; k < n; ++k)
    {
        const auto delay = static_cast<int32_t> (age - k);
        const float m = mid.read (delay), l = low.read (delay);
        midPeak = std::max (midPeak, std::abs (m));
        lowPeak = std::max (lowPeak, std::abs (l));
        midEnergy += static_cast<double> (m) * m;
        lowEnergy += static_cast<double> (l) * l;
    }
    r.midPeak = midPeak;
    // A kick's body below 120 Hz carries more energy than everything above
    // it, however bright its beater; a tom's or a snare's does not.
    r.kick = lowPeak > 0.06f && lowEnergy > 0.8 * midEnergy;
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
