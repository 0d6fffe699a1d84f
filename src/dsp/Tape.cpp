#include "dsp/Tape.h"

#include "dsp/GridIndex.h"
#include "dsp/StepRandom.h"
#include "dsp/TurnSine.h"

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
    kernel = tapeKernels::pick (isa);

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

[[gnu::always_inline]] inline void TapeModulators::record (TapeSpan& span, int i, double ppqOut)
{
    const double bars = ppqOut / 4.0;
    const int64_t thisBar = floorIndex (bars);
    if (thisBar != bar)
    {
        bar = thisBar;
        barOffset = stepRandom (thisBar, engineSeed, salt::barOffset) * 2.0f - 1.0f;
    }
    move();
    span.wowPrevious[i] = wow.previous;
    span.wowTarget[i] = wow.target;
    span.wowPhase[i] = wow.phase;
    span.driftPrevious[i] = drift.previous;
    span.driftTarget[i] = drift.target;
    span.driftPhase[i] = drift.phase;
    span.flutterPhase[i] = flutterPhase;
    span.barPhase[i] = static_cast<float> (bars - static_cast<double> (thisBar));
    span.barOffset[i] = barOffset;
}

float Tape::advance (double ppqOut, const TapeDepth& depth)
{
    record (span, 0, ppqOut);
    return span.offsetMs (0, depth);
}

void Tape::writeSpan (const float* left, const float* right, const double* ppqOut, int n)
{
    // The writes first, through a copy of the ring's cursor: a store to the
    // ring may alias any float, so the modulators are moved in a loop of
    // their own, on a copy that stays in registers. An all-zero ring looks
    // the same from any write position, so at rest it is not advanced.
    auto ring = lines.cursor();
    for (int i = 0; i < n; ++i)
    {
        if (resting (left[i], right[i]))
        {
            span.written[i] = -1;
            continue;
        }
        ring.write ({ left[i], right[i] });
        zeroWrites = left[i] == 0.0f && right[i] == 0.0f ? zeroWrites + 1 : 0;
        span.written[i] = ring.index;
    }
    lines.moveTo (ring);
    // At rest only the modulators move, so they are in phase when sound
    // returns. The bar offset is a function of the bar alone, drawn again
    // after the rest if the bar has changed.
    TapeModulators moving = *this;
    for (int i = 0; i < n; ++i)
    {
        if (span.written[i] < 0)
            moving.move();
        else
            moving.record (span, i, ppqOut[i]);
    }
    static_cast<TapeModulators&> (*this) = moving;
}

void Tape::step (float& left, float& right, double ppqOut, const TapeDepth& depth)
{
    process (&left, &right, &ppqOut, 1, depth);
}

// First the span's writes and read positions, sample by sample, then all its
// reads at once.
void Tape::process (float* left, float* right, const double* ppqOut, int n, const TapeDepth& depth)
{
    for (int done = 0; done < n;)
    {
        const int length = std::min (n - done, readSpan);
        writeSpan (left + done, right + done, ppqOut + done, length);
        kernel (span, length, { lines.frames(), lines.size() - 1, centre, rate, depth }, left + done, right + done);
        done += length;
    }
}
} // namespace drv
