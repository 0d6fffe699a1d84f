// The reswing's reads over a chunk, compiled for each instruction set a
// machine may offer; Reswing::prepare picks one. Between two due events
// nothing but the gain and the crossfade moves, so the events are looked at
// only where one is due, and a read at rest (no crossfade) is one load per
// channel. Every kernel gives the same bits.

#include "dsp/Reswing.h"

#include <algorithm>
#include <cmath>

namespace drv
{
struct ReswingRead
{
    // Every event due by `now`, oldest first.
    [[gnu::always_inline]] static void applyDue (Reswing& r, int64_t now)
    {
        while (! r.events.empty() && r.events.front().start <= now)
        {
            const ShiftEvent& e = r.events.front();
            const float target = static_cast<float> (r.lookahead) + e.shift;
            if (target != r.newDelay)
            {
                r.oldDelay += (r.newDelay - r.oldDelay) * r.crossfade;
                r.newDelay = target;
                r.newSplit = DelayLine::split (r.newDelay);
                r.crossfade = 0.0f;
                r.activeStep = e.fadeStep > 0.0f ? e.fadeStep : r.crossfadeStep;
            }
            r.gainTarget = std::max (e.gain, 0.2f);
            r.rampCounter = r.rampLength;
            r.events.popFront();
        }
    }

    // The gain's step during its ramp toward the target, and after it, back toward 1.
    static float toward (const Reswing& r, float gain) { return gain + (r.gainTarget - gain) * r.towardCoef; }
    static float back (const Reswing& r, float gain) { return gain + (1.0f - gain) * r.backCoef; }

    [[gnu::always_inline]] static void stepGain (Reswing& r)
    {
        if (r.rampCounter > 0)
        {
            --r.rampCounter;
            r.gain = toward (r, r.gain);
        }
        else
        {
            r.gain = back (r, r.gain);
        }
    }

    // Samples i to end − 1 of the chunk, with no event due among them; the
    // lines hold `last` writes after sample 0's.
    [[gnu::always_inline]] static void readRun (Reswing& r, int i, int end, int last, const float* add, float* outL,
                                                float* outR)
    {
        // Read at rest, on a whole delay: the stored samples themselves. The
        // gain works on a copy, kept in a register (a store to the outputs
        // could be the gain for all the compiler knows), through its ramp
        // and then its way back, as stepGain moves it.
        if (r.crossfade >= 1.0f && r.newSplit.t == 0.0f)
        {
            float gain = r.gain;
            const auto readAt = [&] (int k) {
                const float* to = r.lines.frame (r.newSplit.whole + (last - k));
                outL[k] = gain * to[0] + add[k];
                outR[k] = gain * to[1] + add[k];
            };
            const int ramp = std::min (end - i, std::max (r.rampCounter, 0));
            for (const int rampEnd = i + ramp; i < rampEnd; ++i)
            {
                gain = toward (r, gain);
                readAt (i);
            }
            r.rampCounter -= ramp;
            for (; i < end; ++i)
            {
                gain = back (r, gain);
                readAt (i);
            }
            r.gain = gain;
            return;
        }
        for (; i < end; ++i)
        {
            stepGain (r);
            const int32_t behind = last - i;
            float to[2];
            r.lines.readWideband ({ r.newSplit.whole + behind, r.newSplit.t }, to);
            if (r.crossfade >= 1.0f)
            {
                outL[i] = r.gain * to[0] + add[i];
                outR[i] = r.gain * to[1] + add[i];
                continue;
            }
            const float theta = r.crossfade * 1.5707963f;
            const float a = std::cos (theta), b = std::sin (theta);
            DelayLine::Split old = DelayLine::split (r.oldDelay);
            old.whole += behind;
            float from[2];
            r.lines.readWideband (old, from);
            outL[i] = r.gain * (a * from[0] + b * to[0]) + add[i];
            outR[i] = r.gain * (a * from[1] + b * to[1]) + add[i];
            r.crossfade = std::min (1.0f, r.crossfade + r.activeStep);
        }
    }

    [[gnu::always_inline]] static void read (Reswing& r, int64_t first, int n, int ahead, const float* add,
                                             float* outL, float* outR)
    {
        for (int i = 0; i < n;)
        {
            applyDue (r, first + i);
            // The first event left waits past sample i.
            const int end = r.events.empty() ? n : static_cast<int> (std::min<int64_t> (n, r.events.front().start - first));
            readRun (r, i, end, n - 1 + ahead, add, outL, outR);
            i = end;
        }
    }
};

DRAVEL_KERNELS (reswingReadKernels, ReswingRead::read,
                (Reswing & r, int64_t first, int n, int ahead, const float* add, float* outL, float* outR),
                (r, first, n, ahead, add, outL, outR))
} // namespace drv
