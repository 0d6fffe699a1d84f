#pragma once
// The 64-sample look-ahead limiter behind the floor guarantee: no sample leaves
// it above `ceiling` in magnitude. The gain computed from a frame's peak reaches
// that frame when it leaves the ring 64 samples later; the peak is held for the
// whole window before it decays, and a final clamp catches what the smoothed
// gain has not yet pulled down.

#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drv
{
struct Limiter
{
    static constexpr float ceiling = 0.96605086f; // -0.3 dBFS
    static constexpr int32_t lookahead = 64;

    void prepare (double sampleRate);

    // The gain side: the peak of the frame entering sets the gain the frame
    // leaving the ring takes.
    struct Envelope
    {
        float hold = 0.0f;
        int32_t holdCounter = 0;
        float gain = 1.0f;
        float downCoef = 0.0f;
        float upCoef = 0.0f;
        float holdDecay = 0.0f;

        float next (float peak)
        {
            holdStep (peak);
            const float target = hold > ceiling ? ceiling / hold : 1.0f;
            gain += (target - gain) * (target < gain ? downCoef : upCoef);
            return gain;
        }

        // The held peak and its counter after a frame's peak.
        void holdStep (float peak)
        {
            if (peak >= hold)
            {
                hold = peak;
                holdCounter = lookahead;
            }
            else
            {
                // The counter rests at 0 instead of running on: an hours-long decay
                // must not wrap it around and freeze the hold level.
                const int32_t before = holdCounter;
                if (holdCounter > 0)
                    --holdCounter;
                if (before <= 1)
                    hold *= holdDecay;
            }
        }

        // The gain settled where a step toward 1 no longer moves it.
        bool gainSettled() const { return gain + (1.0f - gain) * (1.0f < gain ? downCoef : upCoef) == gain; }

        // Nothing held, and the gain settled.
        bool resting() const { return hold == 0.0f && gainSettled(); }

        // True when peaks at most the ceiling leave the gain where it is:
        // the hold then stays at most the ceiling (a new peak or a decay), so
        // every step aims at 1, and the gain is settled there.
        bool steadyUnder() const { return hold <= ceiling && gainSettled(); }
    };

    // The frames of the last 64 samples, one channel to an array so a block
    // loop exchanges a run of them several frames to a register.
    struct Ring
    {
        float left[lookahead] {}, right[lookahead] {};
    };

    // The frame of 64 samples ago out of the ring, x in its place.
    static Pair exchange (Ring& ring, int32_t& index, int32_t& quietFrames, Pair x)
    {
        const Pair delayed (ring.left[index], ring.right[index]);
        ring.left[index] = x.left();
        ring.right[index] = x.right();
        index = (index + 1) & (lookahead - 1);
        quietFrames = isZero (x) ? std::min (quietFrames + 1, lookahead) : 0;
        return delayed;
    }

    // The count of silent frames in a row after n more frames entered, as n
    // exchanges leave it.
    static int32_t quietAfter (int32_t quietFrames, const float* left, const float* right, int n)
    {
        const int trailing = trailingZeroFrames (left, right, n);
        return trailing == n ? std::min (quietFrames + n, lookahead) : std::min (trailing, lookahead);
    }

    // One delayed sample gained, and clamped for what the gain has not yet
    // pulled down: max then min, as Pair's clamp, so block loops vectorise it.
    static float finish (float gain, float delayed)
    {
        const float x = gain * delayed;
        const float atLeast = -ceiling > x ? -ceiling : x;
        return ceiling < atLeast ? ceiling : atLeast;
    }
    static Pair finish (float gain, Pair delayed)
    {
        return Pair (finish (gain, delayed.left()), finish (gain, delayed.right()));
    }

    // One frame in, the frame of 64 samples ago out, gained and clamped.
    // The pair's spare lanes must be zero. The static form steps a block
    // loop's own copies of the envelope, the index and the count.
    static Pair step (Envelope& envelope, Ring& ring, int32_t& index, int32_t& quietFrames, Pair in)
    {
        const float g = envelope.next (abs (in).larger());
        return finish (g, exchange (ring, index, quietFrames, in));
    }
    Pair step (Pair in) { return step (envelope, ring, ringIndex, quietFrames, in); }

    // The plain form: one frame in scalar arithmetic, a ring per channel.
    void step (float inL, float inR, float& outL, float& outR)
    {
        const float g = envelope.next (std::max (std::abs (inL), std::abs (inR)));
        const float delayedL = ring.left[ringIndex], delayedR = ring.right[ringIndex];
        ring.left[ringIndex] = inL;
        ring.right[ringIndex] = inR;
        ringIndex = (ringIndex + 1) & (lookahead - 1);
        quietFrames = inL == 0.0f && inR == 0.0f ? std::min (quietFrames + 1, lookahead) : 0;
        outL = std::clamp (g * delayedL, -ceiling, ceiling);
        outR = std::clamp (g * delayedR, -ceiling, ceiling);
    }

    // True when a silent frame would change nothing but the hold counter:
    // the ring holds only zeros and the envelope is at rest.
    static bool resting (const Envelope& envelope, int32_t quietFrames)
    {
        return quietFrames >= lookahead && envelope.resting();
    }
    bool resting() const { return resting (envelope, quietFrames); }

    // Once per block: a hold decayed to residue becomes 0 (where denormals
    // are not flushed its decay would stall just above 0). Any hold below the
    // ceiling gives the same target, so no output changes.
    void settle() { envelope.hold = settled (envelope.hold); }

    // A silent frame at rest: what step gives, without the ring. A peak of 0
    // meets a hold of 0.
    static void rest (Envelope& envelope) { envelope.holdCounter = lookahead; }
    void rest (float& outL, float& outR)
    {
        rest (envelope);
        outL = outR = 0.0f;
    }

    Envelope envelope;
    Ring ring;
    int32_t ringIndex = 0;
    int32_t quietFrames = 0; // silent frames in a row, counted up to the ring's length
};
} // namespace drv
