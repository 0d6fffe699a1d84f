#pragma once
// A host's bypass that keeps the reported latency. Hosts line every track up
// by the latency a plug-in reports, so bypassed audio must leave exactly that
// much later, or an A/B switch moves the track against the others. The input
// of every block (bypassed or not) goes into a line; while bypassed, the
// output fades to that line read at the latency, and back to the processed
// sound when bypass ends, so neither switch clicks.
//
// Threads: prepare on the message thread while no block runs; the rest on the
// audio thread, which it never makes allocate.

#include "dsp/DelayLine.h"

#include <algorithm>
#include <limits>

namespace drv
{
class LatencyBypass
{
public:
    // Lines for `latency` samples behind parts of up to maxPart frames, and
    // a fade of fadeSamples. Starts fully processed.
    void prepare (int latencySamples, int maxPart, int fadeSamples)
    {
        latency = std::max (latencySamples, 0);
        for (DelayLine& line : lines)
            line.allocate (static_cast<double> (latency) + std::max (maxPart, 1));
        fadeStep = 1.0f / static_cast<float> (std::max (fadeSamples, 1));
        dryShare = 0.0f;
        prepared = true;
    }

    // The longest part keepInput and apply take at once (any, unprepared).
    int maxPart() const { return prepared ? lines[0].size() - latency : std::numeric_limits<int>::max(); }

    // Before processing: the part's input (right null for one channel).
    void keepInput (const float* left, const float* right, int n)
    {
        if (! prepared)
            return;
        lines[0].writeBlock (left, n);
        if (right != nullptr)
            lines[1].writeBlock (right, n);
    }

    // After processing the same part in place: the output while bypassed is
    // its input `latency` samples earlier; switches fade linearly.
    void apply (float* left, float* right, int n, bool bypassed)
    {
        const float target = bypassed ? 1.0f : 0.0f;
        if (! prepared || (dryShare == target && ! bypassed))
            return;
        float* out[] { left, right };
        if (dryShare == target)
        {
            for (int c = 0; c < 2; ++c)
                if (out[c] != nullptr)
                    lines[c].copyOldestFirst (n + latency, n, out[c]);
            return;
        }
        const float step = bypassed ? fadeStep : -fadeStep;
        for (int i = 0; i < n; ++i)
        {
            dryShare = std::clamp (dryShare + step, 0.0f, 1.0f);
            for (int c = 0; c < 2; ++c)
                if (out[c] != nullptr)
                {
                    const float dry = lines[c].read (n + latency - i);
                    out[c][i] = (1.0f - dryShare) * out[c][i] + dryShare * dry;
                }
        }
    }

    // 0 while processed, 1 while bypassed, between during a switch.
    float bypassShare() const { return dryShare; }

private:
    DelayLine lines[2];
    int latency = 0;
    float fadeStep = 1.0f;
    float dryShare = 0.0f;
    bool prepared = false;
};
} // namespace drv
