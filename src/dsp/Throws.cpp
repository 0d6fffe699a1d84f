#include "dsp/Throws.h"

#include "dsp/StepRandom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace drv
{
namespace
{
// Delay in beats for each `kasttid` choice, left and right (the right before
// its fixed 11 ms offset): "1/8 PUNKT" and "3/16" share the left time and
// differ only on the right.
constexpr double throwBeatsL[] { 0.75, 0.75, 1.0, 1.5, 0.5 };
constexpr double throwBeatsR[] { 0.75, 0.5, 1.0, 1.5, 0.5 };
} // namespace

void Throws::prepare (double sampleRate, simd::Isa isa)
{
    rate = static_cast<float> (sampleRate);
    kernel = throwsKernels.pick (isa);
    lines.allocate (3.2 * sampleRate + 4.0);
    maxDelay = static_cast<float> (lines.size() - 5);
    windows.clear();
    wow.reset (0xee933e28u, 0.5245653f, 0.8638685f, static_cast<float> (0.2 / sampleRate));
    wowDepth = static_cast<float> (sampleRate * 0.0006);
    // The feedback shaping and the gate follow a signal the cleared lines no
    // longer hold; kept, a NaN in one of them would never leave the echo.
    shaping.reset();
    gate = 0.0f;
    zeroWrites = lines.size(); // freshly cleared
    shaping.coef3k = spread<Pair> (frequencyCoefficient (3000.0, sampleRate));
    shaping.coef15k = spread<Pair> (frequencyCoefficient (15000.0, sampleRate));
    // A box settles at most 215 ms after its attack, the window at the
    // earliest 8 ms after it.
    sent.assign (static_cast<size_t> (pow2AtLeast (0.220 * sampleRate)), {});
    keepFrom = keepUntil = clock = 0;
}

ThrowsSettings ThrowsSettings::of (const Params& params, double bpm, float throwWeight)
{
    ThrowsSettings s;
    std::copy (std::begin (params.kastBox), std::end (params.kastBox), std::begin (s.boxOn));
    s.chance = params.kast * throwWeight;
    s.darkness = params.kastmorker;
    s.feedback = params.aterkoppling;
    s.time = params.kasttid;
    s.bpm = bpm;
    return s;
}

void Throws::set (const ThrowsSettings& s)
{
    settings = s;

    const float dark = 1.0f - s.darkness;
    const float lowHz = guardedCutoff (300.0f + 9000.0f * dark * dark, rate);
    const float highHz = std::min (160.0f, 0.45f * rate);
    shaping.low.setCoefficients (lowHz, resonantK, rate);
    shaping.high.setCoefficients (highHz, resonantK, rate);
    shaping.amount = std::min (s.feedback, maxFeedback);

    const int index = std::clamp (s.time, 0, 4);
    const double samplesPerBeat = 60.0 / s.bpm * rate;
    delayL = static_cast<float> (throwBeatsL[index] * samplesPerBeat);
    delayR = static_cast<float> (0.011 * rate + throwBeatsR[index] * samplesPerBeat);
    windowLength = static_cast<int64_t> (1.6 * (samplesPerBeat / 4.0));
}

float Throws::positionWeight (int64_t step)
{
    if ((step / 4) % 4 != 3)
        return 0.15f;
    const int64_t bar = step / 16;
    if (bar % 16 == 15)
        return 1.0f;
    if (bar % 8 == 7)
        return 0.8f;
    if (bar % 4 == 3)
        return 0.6f;
    return 0.3f;
}

bool Throws::decide (const ThrowHit& hit, std::atomic<bool>& throwNow) const
{
    if (hit.kick)
        return false;
    const bool switchedOn = hit.box >= 0 && hit.box < 5 && settings.boxOn[hit.box];
    const float odds = (0.75f * positionWeight (hit.step) + 0.25f) * settings.chance;
    if (switchedOn && stepRandom (hit.step, engineSeed, salt::throwHit) < odds)
        return true;
    return throwNow.exchange (false);
}

void Throws::open (int64_t start)
{
    windows.push ({ start, start + windowLength });
    if (start < clock)
        replay (start);
}

void Throws::keepSend (int64_t from, int64_t until)
{
    // Kept samples run on from keepFrom without a gap while any window may
    // still open late.
    from = std::max (from, clock);
    keepFrom = keepUntil <= clock ? from : std::min (keepFrom, from);
    keepUntil = std::max (keepUntil, until + 1);
}

void Throws::replay (int64_t start)
{
    // Only what was kept, and only samples no tap has read yet.
    const auto ring = static_cast<int64_t> (sent.size());
    if (ring == 0)
        return;
    const auto unread = static_cast<int64_t> (std::min (delayL, delayR)) - 1;
    const int64_t from = std::max ({ start, keepFrom, clock - ring + 1, clock - unread });
    if (from >= clock)
        return;
    // At a fast tempo the window may have closed again before it was decided.
    const int64_t end = start + windowLength;
    float g = sent[static_cast<size_t> (from & (ring - 1))].gate;
    for (int64_t t = from; t < clock; ++t)
    {
        // The step at t as it would have gone with this window open.
        const SentFrame& f = sent[static_cast<size_t> (t & (ring - 1))];
        const float target = f.open || t < end ? 1.0f : 0.0f;
        g = approach (g, target);
        lines.rewrite (static_cast<int32_t> (clock - t), send (f.feedback, g, f.in, settleResidues));
    }
    gate = g;
    zeroWrites = 0;
}

void Throws::settle()
{
    gate = settled (gate);
    shaping.settle();
}

float Throws::gateTarget (int64_t now, int64_t& until)
{
    float target = 0.0f;
    for (int32_t i = 0; i < windows.count;)
    {
        const ThrowWindow& w = windows[i];
        if (w.end <= now)
        {
            windows.removeSwapLast (i);
            continue;
        }
        if (w.start <= now)
            target = 1.0f;
        else
            until = std::min (until, w.start);
        until = std::min (until, w.end);
        ++i;
    }
    return target;
}

int Throws::readSpan() const
{
    const float reach = std::min ({ delayL, delayR, maxDelay }) - wowDepth;
    // Short (or not a number): a sample at a time.
    return reach >= 3.0f ? static_cast<int> (std::min (reach, maxSpan + 1.0f)) - 1 : 1;
}

void Throws::step (float xL, float xR, int64_t now, float& tapL, float& tapR)
{
    // At rest every read is zero, the filters map zero to zero and the shut
    // gate keeps the input out, so the full step would write zeros into
    // zeros. An all-zero ring looks the same from any write position, so
    // not advancing it changes nothing that can be heard later.
    // Nor while a window may still open late: every sample then keeps its
    // place in the lines.
    const bool keep = keeping (now);
    clock = now + 1;
    if (restWhenSilent && ! keep && resting())
    {
        wow.skip (1);
        tapL = tapR = 0.0f;
        return;
    }

    int64_t next = now + 1;
    const float target = gateTarget (now, next);
    const float before = gate;
    gate = approach (gate, target);

    const float m = 1.0f + wow.step() * wowDepth;
    tapL = lines.readFractional (0, std::min (delayL + m, maxDelay));
    tapR = lines.readFractional (1, std::min (delayR + m, maxDelay));

    const Pair feedback = ThrowFeedback::crossFeed (shaping.shape (Pair (tapL, tapR)));
    const Pair x (xL, xR);
    if (keep)
        keepFrame (now, feedback, x, before, target > 0.0f);
    const Pair in = send (feedback, gate, x, settleResidues);
    lines.write (in);
    zeroWrites = isZero (in) ? zeroWrites + 1 : 0;
}

// Spans over which nothing but the samples changes: no window starts or
// ends, the send is kept throughout or not at all, and the echo rests
// throughout or steps throughout. A full step on a resting echo reads and
// writes zeros and leaves it resting, so a span found resting at its start
// rests, and one that comes to rest within steps on to the same output.
void Throws::process (const float* xL, const float* xR, int64_t first, int n, float* tapL, float* tapR)
{
    const int most = readSpan();
    for (int done = 0; done < n;)
    {
        const int64_t now = first + done;
        int64_t until = first + n;
        const float target = gateTarget (now, until);
        if (now < keepFrom)
            until = std::min (until, keepFrom);
        else if (now < keepUntil)
            until = std::min (until, keepUntil);
        const bool keep = keeping (now);
        const auto length = static_cast<int> (until - now);

        if (restWhenSilent && ! keep && resting())
        {
            rest (length);
            std::fill (tapL + done, tapL + done + length, 0.0f);
            std::fill (tapR + done, tapR + done + length, 0.0f);
            done += length;
            continue;
        }
        ThrowSpan span { xL + done, xR + done, tapL + done, tapR + done, now, std::min (length, most), target, keep };
        kernel.run (*this, span);
        clock = now + span.n;
        done += span.n;
    }
}
} // namespace drv
