/*
 * Runs the freeze stage one sample at a time. While idle or armed, each input pair is written into
 * a two-channel ring. Once a loop starts, capture stops and the ring's last loopLength frames play
 * back, crossfaded with the input by level. A held button arms the stage and freezes the last grid
 * length at the next grid cell change; releasing before then cancels the freeze, and releasing
 * after melts it over a beat as the speed falls toward half. Icing draws a deterministic random
 * number on fixed sixteenths; a winning draw freezes one sixteenth for an eighth, then melts it
 * over a sixteenth.
 */
#include "dsp/Freeze.h"

#include "dsp/GridIndex.h"
#include "dsp/Smoothing.h"
#include "dsp/StepRandom.h"

#include <algorithm>
#include <cmath>

namespace drv
{
namespace
{
// The fifteenth sixteenth of the last bar of every four, from bar 0 on.
bool isIcingStep (int64_t step)
{
    // Step 62 is an icing step, since 62 % 16 = 14 and bar 3 % 4 = 3. Step 14 lies in bar 0 and is
    // not. A negative step, before the clock's zero, never is.
    return step >= 0 && step % 16 == 14 && (step / 16) % 4 == 3;
}
} // namespace

double FreezeSettings::lengthInBeats (int32_t frostlangd)
{
    static constexpr double lengths[] { 0.25, 0.5, 1.0 };
    return lengths[std::clamp (frostlangd, 0, 2)];
}

namespace
{
void freezeSteps (Freeze& freeze, float* left, float* right, const double* ppqOut, int n)
{
    const FreezeSettings& block = freeze.settings;
    for (int i = 0; i < n;)
    {
        if (freeze.state == Freeze::idle && ! block.held)
        {
            i += freeze.idleRun (left + i, right + i, ppqOut + i, n - i);
            if (i == n)
                break;
        }
        freeze.step (left[i], right[i], ppqOut[i]);
        ++i;
    }
}
} // namespace

DRAVEL_KERNELS (freezeKernels, freezeSteps,
                (Freeze & freeze, float* left, float* right, const double* ppqOut, int n),
                (freeze, left, right, ppqOut, n))

void Freeze::prepare (double sampleRate, simd::Isa isa)
{
    kernel = freezeKernels.pick (isa);
    const double size = 2.5 * sampleRate + 4.0;
    lines.allocate (size);
    state = idle;
    automatic = false;
    level = 0.0f;
    // Counting the whole ring as zeros lets resting hold straight after prepare.
    zeroWrites = lines.size(); // freshly cleared
    // At 48 kHz the fade-in step is 1/144, so a manual freeze reaches full level in 144 samples,
    // and loop edges fade over 96 samples.
    fadeInStep = static_cast<float> (1.0 / (0.003 * sampleRate));
    edgeSamples = static_cast<float> (0.002 * sampleRate);
}

bool Freeze::icingStarts (int64_t sixteenthStep, const FreezeSettings& block)
{
    // The draw depends only on the sixteenth, the engine seed and the salt. So resting can ask
    // ahead of time whether step would start icing on a sixteenth and get the same answer.
    return block.icingChance > stepRandom (sixteenthStep, engineSeed, salt::icing);
}

bool Freeze::resting (double firstPpq, double lastPpq) const
{
    const FreezeSettings& block = settings;
    if (state != idle || block.held || zeroWrites < lines.size())
        return false;
    // Every sixteenth the samples may enter; a clock racing through more
    // than a bar in one block is left to the full step.
    const int64_t first = floorIndex (4.0 * firstPpq), last = floorIndex (4.0 * lastPpq);
    if (last < first || last - first > 16)
        return false;
    for (int64_t s = first; s <= last; ++s)
        if (isIcingStep (s) && icingStarts (s, block))
            return false;
    return true;
}

void Freeze::rest (int64_t n, double lastPpq)
{
    const FreezeSettings& block = settings;
    // Idle and not held, every sample leaves both clocks where it is; the
    // ring of zeros looks the same from any write position.
    captured += n;
    // Both clocks land where the last resting step would leave them. zeroWrites already covers the
    // ring, so it needs no update.
    lastSixteenth = floorIndex (4.0 * lastPpq);
    lastGridCell = floorIndex (lastPpq / block.lengthBeats);
}

void Freeze::startLoop (int64_t samples, bool isAutomatic)
{
    const int64_t longest = lines.size() - 1 - minLoop;
    // The cap keeps the loop plus minLoop inside the ring, and any request of 64 or fewer samples
    // becomes minLoop. Capture has just written the newest frame, so loopStart marks the oldest of
    // the last loopLength frames.
    samples = std::min (samples, longest);
    loopLength = static_cast<int32_t> (samples < minLoop + 1 ? minLoop : samples);
    loopStart = captured - loopLength;
    playPosition = 0.0f;
    automatic = isAutomatic;
    state = frozen;
}

void Freeze::startMelt (int32_t total)
{
    state = melting;
    meltTotal = total;
    meltRemaining = total;
}

void Freeze::capture (DelayBank<2>::Cursor& ring, float left, float right)
{
    ring.write ({ left, right });
    ++captured;
    zeroWrites = left == 0.0f && right == 0.0f ? zeroWrites + 1 : 0;
}

void Freeze::step (float& left, float& right, double ppqOut)
{
    const FreezeSettings& block = settings;
    // Frozen and melting states capture nothing, so the frames the loop reads are never
    // overwritten and captured stays fixed while it plays.
    if (state == idle || state == armed)
    {
        auto ring = lines.cursor();
        capture (ring, left, right);
        lines.moveTo (ring);
    }

    const int64_t cell = floorIndex (ppqOut / block.lengthBeats);
    bool icingDrawn = false;

    const int64_t sixteenthStep = floorIndex (4.0 * ppqOut);
    if (sixteenthStep != lastSixteenth)
    {
        lastSixteenth = sixteenthStep;
        if (state == idle && isIcingStep (sixteenthStep))
        {
            icingDrawn = true;
            if (icingStarts (sixteenthStep, block))
            {
                // Takes one sixteenth of material and holds it for an eighth (countdown) before
                // melting over a sixteenth.
                startLoop (block.sixteenth, true);
                countdown = block.eighth;
                lastGridCell = cell;
            }
            else if (block.held)
            {
                state = armed;
            }
            else
            {
                lastGridCell = cell;
                return;
            }
        }
    }

    if (! icingDrawn)
    {
        if (block.held && (state == idle || state == armed))
        {
            state = armed;
        }
        else if (state == armed)
        {
            // An armed stage that is no longer held was released before a grid line, so the freeze
            // is cancelled and the pair passes through.
            state = idle;
            return;
        }
        else
        {
            // Idle, frozen and melting states keep lastGridCell on the current cell. A later press
            // therefore waits for the next grid line rather than firing on one already passed.
            lastGridCell = cell;
            if (state == idle)
                return;
        }
    }

    bool fadeIn = false;
    if (state == armed)
    {
        // The first grid line after the button went down freezes the last L beats.
        if (lastGridCell == none || lastGridCell == cell)
        {
            lastGridCell = cell;
            return;
        }
        // This is L in samples: half a beat at 120 bpm and 48 kHz is 0.5 · 4 · 6000 = 12000.
        startLoop (static_cast<int64_t> (block.lengthBeats * 4.0 * block.samplesPerSixteenth), false);
        countdown = 0;
        lastGridCell = cell;
        fadeIn = true;
    }
    else if (state == frozen)
    {
        if (automatic)
        {
            // countdown starts at the eighth's sample count, so the loop fades in for eighth − 1
            // samples, and the sample on which before has fallen to 1 starts the melt.
            const int32_t before = countdown--;
            if (before <= 1)
                startMelt (block.sixteenth);
            else
                fadeIn = true;
        }
        else if (block.held)
        {
            fadeIn = true;
        }
        else
        {
            startMelt (block.beat);
        }
    }

    float speed = 1.0f;
    if (fadeIn)
    {
        level = std::min (1.0f, level + fadeInStep);
    }
    else
    {
        const int32_t remaining = meltRemaining;
        // While melting, level falls linearly from 1 and speed falls from 1 toward 0.5, lowering
        // the pitch. With total 4, remaining 4 gives level 1 and speed 1, and remaining 2 gives
        // 0.5 and 0.75. max guards against a total of 0.
        level = static_cast<float> (remaining) / static_cast<float> (std::max (meltTotal, 1));
        speed = 1.0f - 0.5f * (1.0f - level);
        meltRemaining = remaining - 1;
        // The last count leaves without playing, so that sample is the input unchanged.
        if (remaining <= 1)
        {
            // The loop contributes nothing from this sample on.
            state = idle;
            level = 0.0f;
            automatic = false;
            return;
        }
    }
    play (left, right, speed);
}

void Freeze::play (float& left, float& right, float speed)
{
    const auto length = static_cast<float> (loopLength);
    // Nothing is captured after startLoop, so back = loopLength − playPosition. The read therefore
    // runs forward from the oldest loop frame to the newest and then wraps.
    playPosition += speed;
    if (playPosition >= length)
        playPosition -= length;

    const auto back = static_cast<float> (static_cast<double> (captured - loopStart) - playPosition);
    // A triangular window at the wrap point: the gain rises over edgeSamples after position 0 and
    // falls over edgeSamples before the end.
    const float edge = std::min (std::min (length - playPosition, playPosition) / edgeSamples, 1.0f);
    const float gainLoop = level * edge;
    const auto at = DelayLine::split (back);
    left = left * (1.0f - level) + gainLoop * lines.readFractional (0, at);
    right = right * (1.0f - level) + gainLoop * lines.readFractional (1, at);
}

int Freeze::idleRun (const float* left, const float* right, const double* ppqOut, int n)
{
    const FreezeSettings& block = settings;
    // Such a step passes the pair and only captures it; its grid cell counts
    // only as the last one seen, so it is taken once, for the run's last sample.
    const int i = idleSpan (ppqOut, n);
    captureRun (left, right, i);
    if (i > 0)
        lastGridCell = floorIndex (ppqOut[i - 1] / block.lengthBeats);
    return i;
}

int Freeze::idleSpan (const double* ppqOut, int n)
{
    // A group of samples whose clock stays inside the last sixteenth seen
    // changes nothing; that is tested across the group in doubles (exact
    // while the index fits in 53 bits, and a NaN counts as outside), and a
    // group that leaves it goes sample by sample.
    constexpr int group = 8;
    int i = 0;
    while (i < n)
    {
        if (n - i >= group)
        {
            // While lastSixteenth is still none, from + 1 rounds back to from in double, so no
            // group passes. Samples then go one by one until a sixteenth has been seen.
            const auto from = static_cast<double> (lastSixteenth);
            const double to = from + 1.0;
            int outside = 0;
            for (int k = 0; k < group; ++k)
            {
                const double x = 4.0 * ppqOut[i + k];
                outside |= ! (from <= x) | ! (x < to);
            }
            if (outside == 0)
            {
                i += group;
                continue;
            }
        }
        for (const int end = std::min (n, i + group); i < end; ++i)
        {
            const int64_t sixteenthStep = floorIndex (4.0 * ppqOut[i]);
            if (sixteenthStep != lastSixteenth)
            {
                // Returning before lastSixteenth moves leaves the change for step to see, so step
                // draws the icing there.
                if (isIcingStep (sixteenthStep))
                    return i;
                lastSixteenth = sixteenthStep;
            }
        }
    }
    return i;
}

void Freeze::captureRun (const float* left, const float* right, int n)
{
    constexpr int chunk = 256;
    float frames[2 * chunk];
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min (chunk, n - done);
        for (int k = 0; k < m; ++k)
        {
            frames[2 * k] = left[done + k];
            frames[2 * k + 1] = right[done + k];
        }
        lines.write (frames, m);
    }
    captured += n;
    const int trailing = trailingZeroFrames (left, right, n);
    // This matches capture: an all-zero run adds to the count, otherwise only its trailing zeros
    // count. For example, zeroWrites 10 plus 5 zero frames gives 15, while a run ending in 3 zeros
    // gives 3.
    zeroWrites = trailing == n ? zeroWrites + n : trailing;
}

void Freeze::process (float* left, float* right, const double* ppqOut, int n)
{
    kernel.run (*this, left, right, ppqOut, n);
}
} // namespace drv
