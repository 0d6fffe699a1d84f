#include "dsp/Tape.h"

#include "dsp/GridIndex.h"
#include "dsp/Smoothing.h"
#include "dsp/StepRandom.h"
#include "dsp/TurnSine.h"
#include "dsp/simd/Lanes.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void Tape::prepare (double sampleRate, int32_t tapeCentreSamples, simd::Isa isa)
{
    rate = static_cast<float> (sampleRate);
    centre = static_cast<float> (tapeCentreSamples);
    flutterIncrement = 7.3f / rate;
    lines.allocate (3.0 * tapeCentreSamples + 4.0);
    kernel = tapeKernels.pick (isa);

    // A read at delay d takes the frames written d + 3 … d − 4 before the
    // newest; the span's later writes land on the ring's next frames. With
    // the shortest delay past the newest tap and the longest plus the span
    // inside the ring, no read sees a write that came after it.
    const double offset = maxOffsetMs * 0.001 * sampleRate;
    const auto shortest = static_cast<int32_t> (tapeCentreSamples - offset) - 1;
    const auto longest = static_cast<int32_t> (tapeCentreSamples + offset) + 2;
    const int32_t room = lines.size() - longest - SincTable::taps;
    readSpan = shortest > SincTable::taps ? std::clamp (room, 1, TapeSpan::size) : 1;
    zeroWrites = lines.size(); // freshly cleared
    wow.reset (0xdf9d15b8u, 0.6792448f, 0.7469813f, static_cast<float> (0.31 / sampleRate));
    drift.reset (0xf329f90du, -0.0758191f, 0.8997184f, static_cast<float> (0.11 / sampleRate));
}

// Inlined into the span's loop, whose modulators then stay in registers.
[[gnu::always_inline]] inline void TapeModulators::move()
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

float TapeModulators::barPhase (double ppqOut)
{
    const double bars = ppqOut / 4.0;
    const int64_t thisBar = floorIndex (bars);
    if (thisBar != bar)
    {
        bar = thisBar;
        barOffset = stepRandom (thisBar, engineSeed, salt::barOffset) * 2.0f - 1.0f;
    }
    return static_cast<float> (bars - static_cast<double> (thisBar));
}

void TapeModulators::record (TapeSpan& span, int i, double ppqOut)
{
    span.barPhase[i] = barPhase (ppqOut);
    span.barOffset[i] = barOffset;
    move();
    span.wowPrevious[i] = wow.previous;
    span.wowTarget[i] = wow.target;
    span.wowPhase[i] = wow.phase;
    span.driftPrevious[i] = drift.previous;
    span.driftTarget[i] = drift.target;
    span.driftPhase[i] = drift.phase;
    span.flutterPhase[i] = flutterPhase;
}

float Tape::advance (double ppqOut)
{
    record (span, 0, ppqOut);
    return span.offsetMs (0, settings);
}

namespace
{
// A walk's end points for each of n samples from `from` on, `to` being where
// it ends. They change once in tens of thousands of samples, and every change
// steps the walk's generator, so an unchanged generator means one value each.
void fillEnds (const RandomWalk& from, const RandomWalk& to, float* previous, float* target, int n)
{
    if (from.state == to.state)
    {
        std::fill_n (previous, n, from.previous);
        std::fill_n (target, n, from.target);
        return;
    }
    RandomWalk walk = from;
    for (int i = 0; i < n; ++i)
    {
        walk.skip (1);
        previous[i] = walk.previous;
        target[i] = walk.target;
    }
}
} // namespace

bool Tape::writeFrames (const float* left, const float* right, int n)
{
    // Without a silent frame none rests and each one restarts the zero count.
    if (n > 0 && ! anySilentFrame (left, right, n))
    {
        const int32_t first = lines.index(), mask = lines.size() - 1;
        lines.write (left, right, n);
        zeroWrites = 0;
        for (int i = 0; i < n; ++i)
            span.written[i] = (first + 1 + i) & mask;
        return true;
    }
    // Through a copy of the ring's cursor: a store to the ring may alias any
    // float. An all-zero ring looks the same from any write position, so at
    // rest it is not advanced.
    auto ring = lines.cursor();
    for (int i = 0; i < n; ++i)
    {
        if (left[i] == 0.0f && right[i] == 0.0f && resting())
        {
            span.written[i] = -1;
            continue;
        }
        ring.write ({ left[i], right[i] });
        zeroWrites = left[i] == 0.0f && right[i] == 0.0f ? zeroWrites + 1 : 0;
        span.written[i] = ring.index;
    }
    lines.moveTo (ring);
    return false;
}

bool Tape::placeInBar (const double* ppqOut, int n)
{
    // The bar last seen is each sample's bar exactly when every phase in it
    // comes out at +0 or above and below 1: a clock before the bar gives a
    // negative phase or −0, one past it 1 or more, a NaN clock a NaN. Only a
    // bar a double holds exactly can be tested this way (none is before the
    // first bar).
    const double low = static_cast<double> (bar);
    if (! (std::abs (low) < 9007199254740992.0))
        return false;
    int32_t outside = 0;
    for (int i = 0; i < n; ++i)
    {
        const float phase = static_cast<float> (ppqOut[i] / 4.0 - low);
        span.barPhase[i] = phase;
        const auto bits = simd::bitCast<int32_t> (phase);
        outside |= (bits >> 31) | static_cast<int32_t> (! (phase < 1.0f));
    }
    if (outside != 0)
        return false;
    std::fill_n (span.barOffset, n, barOffset);
    return true;
}

void Tape::writeSpan (const float* left, const float* right, const double* ppqOut, int n)
{
    const bool allSound = writeFrames (left, right, n);
    // The phases move sample by sample on a copy that stays in registers; a
    // resting sample's are kept too, unused, so the loop has no branch for
    // it. The bar is only followed through the samples that sound: its offset
    // is drawn again after a rest if the bar has changed.
    TapeModulators moving = *this;
    for (int i = 0; i < n; ++i)
    {
        moving.move();
        span.flutterPhase[i] = moving.flutterPhase;
        span.wowPhase[i] = moving.wow.phase;
        span.driftPhase[i] = moving.drift.phase;
    }
    fillEnds (wow, moving.wow, span.wowPrevious, span.wowTarget, n);
    fillEnds (drift, moving.drift, span.driftPrevious, span.driftTarget, n);
    static_cast<TapeModulators&> (*this) = moving;
    if (allSound && placeInBar (ppqOut, n))
        return;
    for (int i = 0; i < n; ++i)
        if (span.written[i] >= 0)
        {
            span.barPhase[i] = barPhase (ppqOut[i]);
            span.barOffset[i] = barOffset;
        }
}

void Tape::step (float& left, float& right, double ppqOut)
{
    if (left == 0.0f && right == 0.0f && resting())
    {
        rest (1);
        return;
    }
    lines.write ({ left, right });
    zeroWrites = left == 0.0f && right == 0.0f ? zeroWrites + 1 : 0;
    float pair[2];
    lines.readWideband (DelayLine::split (centre + advance (ppqOut) * rate * 0.001f), pair);
    left = pair[0];
    right = pair[1];
}

// First the span's writes and read positions, sample by sample, then all its
// reads at once.
void Tape::process (float* left, float* right, const double* ppqOut, int n)
{
    for (int done = 0; done < n;)
    {
        const int length = std::min (n - done, readSpan);
        writeSpan (left + done, right + done, ppqOut + done, length);
        kernel.run (span, length, { lines.frames(), lines.size() - 1, centre, rate, settings }, left + done, right + done);
        done += length;
    }
}
} // namespace drv
