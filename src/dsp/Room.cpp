#include "dsp/Room.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void Room::prepare (double sampleRate)
{
    rate = static_cast<float> (sampleRate);
    combs.allocate (sampleRate / 40.0 + 12.0);
    lines.allocate (0.25 * sampleRate + 4.0);
    silenceLimit = static_cast<int64_t> (6.0 * sampleRate);
    // With the lines cleared the damping states belong to no tail any more,
    // and a NaN left in one would ring on in the fresh lines for ever.
    std::fill (std::begin (combDamp), std::end (combDamp), 0.0f);
    std::fill (std::begin (lineDamp), std::end (lineDamp), 0.0f);
    silentSamples = 0;
}

void Room::tune (int32_t ackord, int32_t tonart)
{
    // Semitones above the root: MOLL, MOLL7, SUS, KVINT, OKTAV.
    static constexpr int intervals[5][numCombs] {
        { 0, 3, 7, 12, 15 }, { 0, 3, 7, 10, 14 }, { 0, 5, 7, 12, 17 }, { 0, 7, 12, 19, 24 }, { 0, 12, 24, 12, 0 }
    };
    const auto& chord = intervals[std::clamp (ackord, 0, 4)];
    const int root = 48 + std::clamp (tonart, 0, 11);
    for (int i = 0; i < numCombs; ++i)
    {
        const double hz = 440.0 * std::exp2 ((root + chord[i] - 69) / 12.0);
        combLength[i] = static_cast<float> (std::min (rate / hz, combs.size() - 5.0));
        combRead[i] = DelayLine::split (combLength[i]);
    }
}

void Room::shape (float storlek, float rummorker, float rum, float roomWeight)
{
    combFeedback = 0.86f + 0.11f * storlek;
    lineFeedback = 0.6f + 0.33f * storlek;
    damping = 0.15f + 0.75f * rummorker;
    echoSend = 0.15f * roomWeight;
    directSend = 0.5f * rum * roomWeight;

    static constexpr double nominalMs[numLines] { 29.7, 37.1, 41.3, 53.9 };
    for (int i = 0; i < numLines; ++i)
    {
        lineLength[i] = static_cast<float> (std::min (nominalMs[i] * rate * 0.001 * (0.6 + 1.4 * storlek),
                                                      lines.size() - 5.0));
        lineRead[i] = DelayLine::split (lineLength[i]);
    }
}

void Room::step (float tapL, float tapR, float xL, float xR, float& outL, float& outR)
{
    const float u = (tapL + tapR) * echoSend + (xL + xR) * directSend;
    const float level = std::abs (u);
    if (level < 1.0e-9f && silentSamples > silenceLimit)
    {
        outL = outR = 0.0f;
        return;
    }
    silentSamples = level < 1.0e-6f ? silentSamples + 1 : 0;

    const float keep = 1.0f - damping;
    float combSum = 0.0f;
    float combIn[numCombs];
    for (int i = 0; i < numCombs; ++i)
    {
        const float r = combs.readFractional (i, combRead[i]);
        combDamp[i] += (r - combDamp[i]) * keep;
        combIn[i] = combDamp[i] * combFeedback + u;
        combSum += r;
    }
    combs.write (combIn);

    float taps[numLines];
    for (int i = 0; i < numLines; ++i)
        taps[i] = lines.readFractional (i, lineRead[i]);
    const float half = 0.5f * (taps[0] + taps[1] + taps[2] + taps[3]);
    const float toLines[numLines] { 0.2f * combSum, 0.2f * combSum, 0.3f * u, 0.3f * u };
    float lineIn[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        lineDamp[i] += ((taps[i] - half) - lineDamp[i]) * keep;
        lineIn[i] = lineDamp[i] * lineFeedback + toLines[i];
    }
    lines.write (lineIn);

    outL = 0.5f * (taps[0] + taps[2]) + 0.06f * combSum;
    outR = 0.5f * (taps[1] + taps[3]) + 0.06f * combSum;
}
} // namespace drv
