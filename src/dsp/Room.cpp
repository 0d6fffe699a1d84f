#include "dsp/Room.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void Room::prepare (double sampleRate, simd::Isa isa)
{
    rate = static_cast<float> (sampleRate);
    kernel = roomKernels.pick (isa);
    const int32_t combFrames = pow2AtLeast (sampleRate / 40.0 + 12.0);
    combRing.assign (static_cast<size_t> (combFrames) * combLanes, 0.0f);
    combScratch.assign (static_cast<size_t> (combFrames), 0.0f);
    combMask = combFrames - 1;
    combIndex = 0;
    std::fill (std::begin (combSkew), std::end (combSkew), 0);
    lines.allocate (0.25 * sampleRate + 4.0);
    silenceLimit = static_cast<int64_t> (6.0 * sampleRate);
    // With the lines cleared the damping states belong to no tail any more,
    // and a NaN left in one would ring on in the fresh lines for ever.
    std::fill (std::begin (combDamp), std::end (combDamp), 0.0f);
    std::fill (std::begin (lineDamp), std::end (lineDamp), 0.0f);
    silentSamples = 0;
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

    // Comb i reads lane i of the frame at the index and of the next one, and
    // writes lane i of the frame its skew ahead.
    const float* older = combRing.data() + static_cast<size_t> (combIndex) * combLanes;
    const float* newer = combRing.data() + static_cast<size_t> ((combIndex + 1) & combMask) * combLanes;
    float combSum = 0.0f;
    for (int i = 0; i < numCombs; ++i)
    {
        const float r = older[i] + (newer[i] - older[i]) * combT[i];
        combDamp[i] += (r - combDamp[i]) * keep;
        combSum += r;
    }
    for (int i = 0; i < numCombs; ++i)
    {
        const auto frame = static_cast<size_t> ((combIndex + combSkew[i]) & combMask);
        combRing[frame * combLanes + static_cast<size_t> (i)] = combDamp[i] * combFeedback + u;
    }
    combIndex = (combIndex + 1) & combMask;

    float taps[numLines];
    for (int i = 0; i < numLines; ++i)
        taps[i] = lines.readFractional (i, DelayLine::Split { lineWhole[i], lineT[i] });
    const float half = 0.5f * (taps[0] + taps[1] + taps[2] + taps[3]);
    const float toLines[numLines] { 0.2f * combSum, 0.2f * combSum, 0.3f * u, 0.3f * u };
    float frame[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        lineDamp[i] += ((taps[i] - half) - lineDamp[i]) * keep;
        frame[i] = lineDamp[i] * lineFeedback + toLines[i];
    }
    lines.write (frame);
    outL = 0.5f * (taps[0] + taps[2]) + 0.06f * combSum;
    outR = 0.5f * (taps[1] + taps[3]) + 0.06f * combSum;
}

void Room::setCombSkew (int comb, int32_t skew)
{
    const int32_t shift = skew - combSkew[comb];
    if (shift == 0)
        return;
    // Every sample of the lane moves by the change, so each is read at its
    // new length from the same point in time.
    const auto lane = static_cast<size_t> (comb);
    for (int32_t s = 0; s <= combMask; ++s)
        combScratch[static_cast<size_t> ((s + shift) & combMask)] = combRing[static_cast<size_t> (s) * combLanes + lane];
    for (int32_t s = 0; s <= combMask; ++s)
        combRing[static_cast<size_t> (s) * combLanes + lane] = combScratch[static_cast<size_t> (s)];
    combSkew[comb] = skew;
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
        combLength[i] = static_cast<float> (std::min (rate / hz, combMask + 1 - 5.0));
        const auto read = DelayLine::split (combLength[i]);
        setCombSkew (i, read.whole);
        combT[i] = read.t;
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
        const auto read = DelayLine::split (lineLength[i]);
        lineWhole[i] = read.whole;
        lineT[i] = read.t;
    }
}
} // namespace drv
