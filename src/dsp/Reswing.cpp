#include "dsp/Reswing.h"

#include "dsp/HitAnalysis.h"
#include "dsp/Smoothing.h"
#include "dsp/StepRandom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drv
{
void Reswing::prepare (double sampleRate, int32_t lookaheadSamples, int32_t maxShiftSamples, int32_t chunk,
                       simd::Isa isa)
{
    readKernel = reswingReadKernels.pick (isa);
    lookahead = lookaheadSamples;
    maxShift = maxShiftSamples;
    lines.allocate (2.0 * lookahead + 68.0 + std::max (chunk, 1));
    events.clear();
    oldDelay = newDelay = static_cast<float> (lookahead);
    newSplit = DelayLine::split (newDelay);
    crossfade = 1.0f;
    gain = gainTarget = 1.0f;
    rampCounter = 0;
    leadSamples = static_cast<int32_t> (0.016 * sampleRate);
    attackGuard = static_cast<int32_t> (0.010 * sampleRate);
    lastAttack = std::numeric_limits<int64_t>::min() / 2;
    lastShift = 0.0f;
    fadeSamples = static_cast<int32_t> (0.014 * sampleRate);
    shortestFade = std::max (1, static_cast<int32_t> (0.001 * sampleRate));
    datingError = 0.00075 * sampleRate;
    rampLength = static_cast<int32_t> (0.075 * sampleRate);
    clarityWindow = static_cast<int32_t> (0.04 * sampleRate);
    crossfadeStep = 1.0f / static_cast<float> (0.014 * sampleRate);
    activeStep = crossfadeStep;
    towardCoef = timeCoefficient (0.004, sampleRate);
    backCoef = timeCoefficient (0.040, sampleRate);
}

float Reswing::clarity (const OnsetRecord& r, int64_t now, const DelayLine& analysisMid) const
{
    // Every fourth sample of the 40 ms before the hit.
    const auto age = static_cast<int32_t> (now - r.time);
    double sum = 0.0;
    if (clarityWindow >= 1)
        for (int32_t i = 0; i <= (clarityWindow - 1) / 4; ++i)
        {
            const double v = analysisMid.read (age + 8 + 4 * i);
            sum += v * v;
        }
    const int32_t quarter = clarityWindow / 4;
    const double rms = std::sqrt (sum / (quarter < 2 ? 1 : quarter));
    return std::clamp ((r.midPeak / static_cast<float> (std::max (rms, 0.00001)) - 2.0f) * 0.25f, 0.0f, 1.0f);
}

float Reswing::shiftInForce() const
{
    return events.empty() ? newDelay - static_cast<float> (lookahead) : events.back().shift;
}

// The move in sixteenths before clarity, which can only shrink it.
float Reswing::plannedShift (const OnsetRecord& r, float& dev, float& m) const
{
    const ReswingSettings& swing = settings;
    const auto step = static_cast<int64_t> (std::floor (4.0 * r.beat + 0.5));
    dev = static_cast<float> (4.0 * r.beat - static_cast<double> (step));
    m = std::clamp (swing.mangd * swing.swingWeight, 0.0f, 1.0f);
    const float toTarget = swing.pattern.offset[step & 15] * swing.svang - dev;
    // A hit nearer its place than its attack can be dated is where it
    // belongs: moving it would only carry the dating's own error into the
    // timing, and cost a crossfade.
    if (std::abs (toTarget * swing.samplesPerSixteenth) < datingError)
        return 0.0f;
    // A hit dated on a broken clock (NaN or infinite beat) is not moved.
    const float shift = toTarget * m;
    return std::isfinite (shift) ? shift : 0.0f;
}

int32_t Reswing::decisionAge (const OnsetRecord& r, int32_t describeAge, int64_t now) const
{
    const ReswingSettings& swing = settings;
    float dev = 0.0f, m = 0.0f;
    const float planned = swing.playing ? plannedShift (r, dev, m) : 0.0f;
    const float shift = std::clamp (static_cast<float> (planned * swing.samplesPerSixteenth), static_cast<float> (-maxShift),
                                    static_cast<float> (maxShift));
    const auto latest = static_cast<int32_t> (lookahead + std::min ({ shift, shiftInForce(), 0.0f })) - leadSamples;
    // At least 3 ms of the hit are seen before anything is decided.
    const auto soonest = std::max (static_cast<int32_t> (now - r.time) + shortestFade, 3 * shortestFade);
    return std::clamp (latest, soonest, std::max (soonest, describeAge));
}

void Reswing::decide (OnsetRecord& r, float averageStrength, int64_t now, const DelayLine& analysisMid)
{
    const ReswingSettings& swing = settings;
    r.step = static_cast<int64_t> (std::floor (4.0 * r.beat + 0.5));
    const int32_t s = static_cast<int32_t> (r.step & 15);

    float shift16 = 0.0f;
    float hitGain = 1.0f;
    if (swing.playing && ! r.kick)
    {
        const DnaPattern& p = swing.pattern;
        float dev = 0.0f, m = 0.0f;
        const float planned = plannedShift (r, dev, m);
        hitGain = 1.0f + (0.5f * p.velocity[s] + 0.55f - 1.0f) * 0.8f * m;
        if (! r.assumed && r.strength < 0.6f * averageStrength && p.ghost[s] < 0.05f
            && stepRandom (r.step, engineSeed, salt::weakHit) < 0.3f * swing.stoka * swing.swingWeight)
            hitGain = 0.0f;
        shift16 = planned;

        // A hit that stands out of the 40 ms before it at all is moved all
        // the way: scaling the move by how far it stands out would swing a
        // pattern's loud steps and leave its quiet ones in a dense wash half
        // moved. Only the re-levelling follows how clear the hit is. A hit
        // the look at its step found is moved however little it stands out:
        // the look found its attack where the input plays that step.
        const float c = clarity (r, now, analysisMid);
        if (c <= 0.0f && ! r.looked)
            shift16 = 0.0f;
        // An assumed attack is no hit of its own to re-level.
        hitGain = r.assumed ? 1.0f : (hitGain - 1.0f) * c + 1.0f;
    }
    // Whole samples: a move's precision is 21 µs at 48 kHz, and the read of
    // a whole delay is the stored sample itself, exact and cheap.
    r.shift = std::clamp (std::round (static_cast<float> (shift16 * swing.samplesPerSixteenth)),
                          static_cast<float> (-maxShift), static_cast<float> (maxShift));
    // A hit decided late (a kick candidate that proved none) moves no
    // earlier than a 1 ms crossfade can still reach before its attack.
    const auto reachable = static_cast<float> (now + shortestFade + (leadSamples - fadeSamples) - r.time - lookahead);
    if (r.shift < reachable && r.shift < 0.0f)
    {
        r.shift = std::min (reachable, 0.0f);
        shift16 = static_cast<float> (r.shift / swing.samplesPerSixteenth);
    }
    r.markShift = shift16 * 0.25f;
    append (r, now, r.shift, hitGain);
    lastAttack = r.time;
    lastShift = r.shift;
}

void Reswing::holdAtRest (const OnsetRecord& r, int64_t now)
{
    if (shiftInForce() < 0.0f)
        append (r, now, 0.0f, 1.0f);
}

int64_t Reswing::lastRestAge (const OnsetRecord& r) const
{
    // The shortest crossfade ends before the attack reaches the read in
    // force, with the room its dating may be off by.
    const auto arrival = lookahead + static_cast<int64_t> (std::min ({ r.shift, shiftInForce(), 0.0f }));
    return arrival - shortestFade - static_cast<int64_t> (std::ceil (datingError));
}

bool Reswing::takeBack (OnsetRecord& r, int64_t now)
{
    if (now - r.time > lastRestAge (r))
        return false;
    if (shiftInForce() != 0.0f)
        append (r, now, 0.0f, 1.0f);
    if (lastAttack == r.time)
        lastShift = 0.0f;
    r.shift = 0.0f;
    r.markShift = 0.0f;
    r.kick = true;
    return true;
}

void Reswing::append (const OnsetRecord& r, int64_t now, float shift, float hitGain)
{
    // The move is complete before the attack passes either read: it starts
    // as soon as the previous hit's attack has passed both (a hit that
    // rises out of a wash is dated some way into its rise, and an early
    // crossfade leaves it that room), at the latest 16 ms before the earlier
    // arrival. Where that moment is past, the crossfade is shortened to end
    // 2 ms before the arrival, and never below 1 ms.
    const float previous = shiftInForce();
    const int64_t arrival = r.time + lookahead + static_cast<int64_t> (std::min (shift, previous));
    const int64_t cleared = lastAttack + lookahead + static_cast<int64_t> (std::max ({ shift, previous, lastShift })) + attackGuard;
    const int64_t start = std::max (now, std::min (cleared, arrival - leadSamples));
    const auto fade = std::clamp<int64_t> (arrival - (leadSamples - fadeSamples) - start, shortestFade, fadeSamples);
    events.push ({ start, shift, hitGain, 1.0f / static_cast<float> (fade) });
}
} // namespace drv
