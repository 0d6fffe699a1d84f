#include "dsp/HitAnalysis.h"
#include "dsp/simd/Lanes.h"

#include <algorithm>
#include <numeric>
#include <cmath>
#include <limits>

namespace drv
{
void HitAnalysis::prepare (double sampleRate, int32_t lookaheadSamples, simd::Isa instructionSet)
{
    rate = static_cast<float> (sampleRate);
    isa = instructionSet;
    lookahead = lookaheadSamples;
    mid.allocate (sampleRate + 4.0);
    low.allocate (sampleRate + 4.0);
    records.clear();
    describeAge = static_cast<int32_t> (0.020 * sampleRate);
    removeAge = static_cast<int32_t> (0.060 * sampleRate);
    lateBoxAge = static_cast<int32_t> (0.130 * sampleRate);
    bodyAge = static_cast<int32_t> (0.070 * sampleRate);
    vowelReach = static_cast<int32_t> (0.085 * sampleRate);
    arrivalGuard = static_cast<int32_t> (0.002 * sampleRate);
    boxDecimation = std::max (1, static_cast<int32_t> (std::lround (sampleRate / 48000.0)));
    holdOffLength = static_cast<int32_t> (0.045 * sampleRate);
    holdOff = 0;
    for (RiseDetector* d : { &whole, &bright })
    {
        *d = {};
        d->filter.fast.setTimes (0.0005, 0.012, sampleRate);
    }
    whole.filter.coefficient = frequencyCoefficient (90.0, sampleRate);
    bright.filter.coefficient = frequencyCoefficient (3000.0, sampleRate);
    topCoefficient = frequencyCoefficient (std::min (5000.0, 0.45 * sampleRate), sampleRate);
    sinceOnset = followSlots;
    onsetPeak = dip = 0.0f;
    confirmLeft = 0;
    confirmLength = std::max (1, static_cast<int32_t> (0.003 * sampleRate));
    peakLength = std::max (1, static_cast<int32_t> (std::lround (0.001 * sampleRate)));
    peakFill = 0;
    searchLength = static_cast<int32_t> (0.020 * sampleRate);
    kickBefore = std::max (1, static_cast<int32_t> (0.005 * sampleRate));
    ringBefore = std::max (1, static_cast<int32_t> (0.025 * sampleRate));
    kickSight = std::max (1, static_cast<int32_t> (0.010 * sampleRate));
    lowMid.setCoefficients (std::min (400.0f, 0.45f * rate), butterworthK, rate);
    lowMid.reset();
    smoothLength = static_cast<int32_t> (0.004 * sampleRate);
    smoothCoef = timeCoefficient (0.0002, sampleRate);
    bodyTone = BodyTone (rate / static_cast<float> (boxDecimation));
    frame.assign (static_cast<size_t> (std::max ({ lookahead, lateBoxAge, 3 * (searchLength + smoothLength) })), 0.0f);
    reversed.assign (static_cast<size_t> (pitchBodyLength (bodyAge, rate)), 0.0f);
    timing.clear();
    std::fill (std::begin (struck), std::end (struck), -1000.0);
    // A probe's window reaches from 0.06 to 0.35 of a sixteenth after its
    // step: at 40 bpm about 0.11 s, with its run-in.
    probeScratch.assign (static_cast<size_t> (2.0 * 0.13 * sampleRate), 0.0f);
    assumedMoves = 0;
    lookStep = std::numeric_limits<int64_t>::min() / 2;
    previousAttack = std::numeric_limits<int64_t>::min() / 2;
    leadBlock = std::max (1, static_cast<int32_t> (std::lround (0.001 * sampleRate)));
    lookHalf = std::max (1, static_cast<int32_t> (0.003 * sampleRate));
    lookBefore = std::max (1, static_cast<int32_t> (0.010 * sampleRate));
    lookAfter = std::max (1, static_cast<int32_t> (0.0015 * sampleRate));
    assumedReach = static_cast<int64_t> (0.015 * sampleRate);
    leadReach = static_cast<int64_t> (0.025 * sampleRate);
    assumedTime = std::numeric_limits<int64_t>::min() / 2;
    datingError = static_cast<float> (0.00075 * sampleRate);
}

void HitAnalysis::set (const HitSettings& settings)
{
    onsetRatio = 2.6f - 1.35f * std::clamp (settings.kanslighet, 0.0f, 1.0f);
    // The look asks a small share of the rise the blind test asks.
    lookRatio = 1.0f + 0.25f * (onsetRatio - 1.0f);
    faintRatio = 1.0f + 0.5f * (lookRatio - 1.0f);
    grid = settings.grid;
    std::copy (std::begin (settings.target), std::end (settings.target), std::begin (target));
}

float StepTiming::Seen::median() const
{
    float v[kept];
    const int32_t n = std::clamp (count, 1, kept);
    std::copy (offset, offset + n, v);
    std::sort (v, v + n);
    return n % 2 == 1 ? v[n / 2] : 0.5f * (v[n / 2 - 1] + v[n / 2]);
}

void StepTiming::learn (int64_t step, float o)
{
    const auto s = static_cast<int32_t> (step & 15);
    heard (step);
    for (Seen* seen : { &bar[s], &beat[s & 3] })
    {
        seen->offset[seen->count % kept] = o;
        ++seen->count;
    }
    // Only the places that share the beat's place can have changed.
    for (int32_t k = s & 3; k < 16; k += 4)
    {
        const Seen& from = bar[k].count > 1 ? bar[k] : beat[k & 3];
        place[k] = from.count > 1 ? std::clamp (from.median(), -earliest, latest) : 0.0f;
    }
}

void StepTiming::propose (int64_t step, float o, float agree)
{
    Seen& p = probed[step & 3];
    const int32_t n = std::min (p.count, kept);
    float with[kept];
    int32_t agreeing = 0;
    for (int32_t k = 0; k < n; ++k)
        if (std::abs (p.offset[k] - o) <= agree)
            with[agreeing++] = p.offset[k];
    if (agreeing < 2)
    {
        p.offset[p.count % kept] = o;
        ++p.count;
        return;
    }
    p = {};
    for (int32_t k = 0; k < agreeing; ++k)
        learn (step, with[k]);
    learn (step, o);
}

void HitAnalysis::detectOn (float wholeLevel, float brightLevel, int64_t now, double beat, double beatsPerSample)
{
    whole.take (wholeLevel);
    bright.take (brightLevel);
    if (++peakFill == peakLength)
    {
        peakFill = 0;
        followSound (whole.current);
        whole.closeSlot();
        bright.closeSlot();
    }
    if (grid)
        lookAtSteps (now, beat, beatsPerSample);
    if (holdOff > 0)
    {
        --holdOff;
        // A candidate waits inside the hold-off its detection began: a struck
        // hit's attack reaches the band above 3 kHz within a few
        // milliseconds; a vowel's voicing does not.
        if (confirmLeft > 0)
        {
            if (bright.level > confirmLevel)
            {
                confirmLeft = 0;
                addRecord (now, beat, beatsPerSample, refineAttack (searchLength), std::max (whole.level, bright.level));
            }
            else
                --confirmLeft;
        }
        return;
    }
    const bool wholeRises = whole.rises (onsetRatio, absoluteThreshold);
    const bool brightRises = bright.rises (onsetRatio, absoluteThreshold);
    if (! wholeRises && ! brightRises)
        return;
    holdOff = holdOffLength;
    if (! brightRises && mayContinue())
    {
        confirmLeft = confirmLength;
        confirmLevel = 1.4f * bright.before;
        return;
    }
    addRecord (now, beat, beatsPerSample, refineAttack (searchLength, true), std::max (whole.level, bright.level));
}

void HitAnalysis::lookAtSteps (int64_t now, double beat, double beatsPerSample)
{
    const double at = 4.0 * beat;
    // No step has a place on a broken clock.
    if (! std::isfinite (at) || ! (beatsPerSample > 0.0))
        return;
    // At the start, and after the clock jumps, from the step just behind.
    if (! lookAnchored (at))
        lookStep = static_cast<int64_t> (std::floor (at)) - 1;
    while (lookDue (lookStep, beatsPerSample) <= at)
    {
        probe (lookStep - 1, at, beatsPerSample);
        lookAt (lookStep++, now, at, beatsPerSample);
    }
}

void HitAnalysis::probe (int64_t step, double at, double beatsPerSample)
{
    const auto s = static_cast<double> (step);
    if ((step & 1) == 0 || timing.learned (step)
        || std::any_of (std::begin (struck), std::end (struck), [s] (double p) { return p >= s - 0.5 && p < s + probeFrom; }))
        return;
    const double samplesPerSixteenth = 0.25 / beatsPerSample;
    // From just before the straight place: a stroke there, too faint to
    // be found (a ghost in a wash of straight hats), leaves the place
    // played straight, and what rises after it is not its swing.
    const auto stepAge = static_cast<int32_t> (std::lround ((at - static_cast<double> (step)) * samplesPerSixteenth));
    const int32_t startAge = stepAge + lookHalf;
    const auto fromAge = static_cast<int32_t> (std::lround ((at - static_cast<double> (step) - probeFrom) * samplesPerSixteenth));
    const auto endAge = static_cast<int32_t> (std::lround ((at - static_cast<double> (step) - probeTo) * samplesPerSixteenth));
    const int32_t hop = std::max (1, lookHalf / 6);
    const int32_t runIn = smoothLength + lookBefore;
    const int32_t n = startAge - endAge + runIn;
    if (endAge < searchLength || n < runIn + hop || 2 * n > static_cast<int32_t> (probeScratch.size())
        || startAge + runIn >= mid.size())
        return;
    float* ew = probeScratch.data();
    float* eb = ew + n;
    bandEnvelopes (startAge + runIn, n, ew, eb);
    // The first hop that rises in both bands above their peaks over the
    // lookBefore samples before it, as a look's window would.
    const auto peak = [] (const float* e, int32_t from, int32_t to) { return *std::max_element (e + from, e + to); };
    const int32_t straightEnd = runIn + 2 * lookHalf + lookAfter, from = runIn + startAge - fromAge;
    for (int32_t k = runIn; k + hop <= straightEnd; k += hop)
    {
        const float wb = peak (ew, k - lookBefore, k), bb = peak (eb, k - lookBefore, k);
        const float wp = peak (ew, k, k + hop), bp = peak (eb, k, k + hop);
        if (wp > absoluteThreshold && wp > faintRatio * wb && bp > faintRatio * bb)
            return;
    }
    for (int32_t k = from; k + hop <= n; k += hop)
    {
        const float wb = peak (ew, k - lookBefore, k), bb = peak (eb, k - lookBefore, k);
        const float wp = peak (ew, k, k + hop), bp = peak (eb, k, k + hop);
        if (wp <= absoluteThreshold || wp <= faintRatio * wb || bp < bb)
            continue;
        // A voice's or a chord's ripple is dark; a struck stroke is bright.
        if (bp <= washShare * wp)
            return;
        // A shaker's or a maraca's strike swells out of a sound begun at the
        // straight place: the band above 3 kHz just before the rise stands
        // above where the place began. A swung stroke rises out of the
        // falling tail of the hit before it.
        const auto mean = [] (const float* e, int32_t from, int32_t to) {
            return std::accumulate (e + from, e + to, 0.0f) / static_cast<float> (std::max (1, to - from));
        };
        if (mean (eb, std::max (runIn, k - lookHalf), k) > mean (eb, runIn + lookHalf, runIn + 3 * lookHalf))
            return;
        // A rise the band below 120 Hz shares is a kick's or a tom's: it
        // teaches no place, as the look leaves it to the blind test.
        const int32_t riseAge = startAge + runIn - k;
        float lowPeak = 0.0f;
        for (int32_t age = riseAge + hop; age >= riseAge - hop - lookAfter; --age)
            lowPeak = std::max (lowPeak, std::abs (low.read (age)));
        if (lowPeak > absoluteThreshold && lowPeak > lookRatio * ringPeakBefore (riseAge + hop))
            return;
        // Dated by the attack search over the rise and the hop before it.
        const double back = refineAttack (std::min (searchLength, lookBefore + 2 * hop), false, std::max (1, riseAge - hop));
        const double offset = at - back / samplesPerSixteenth - static_cast<double> (step);
        // Its start may lie a little before the rise the window began at.
        if (offset >= probeFrom - 0.02 && offset <= probeTo)
            timing.propose (step, static_cast<float> (offset), static_cast<float> (2.0 * datingError / samplesPerSixteenth));
        return;
    }
}

void HitAnalysis::bandEnvelopes (int32_t oldest, int32_t n, float* ew, float* eb) const
{
    Follower w = whole.filter.fast, b = bright.filter.fast;
    w.state = b.state = 0.0f;
    float lp = 0.0f;
    for (int32_t k = 0; k < n; ++k)
    {
        const float x = mid.read (oldest - k);
        lp += (x - lp) * bright.filter.coefficient;
        ew[k] = w.process (std::abs (x));
        eb[k] = b.process (std::abs (x - lp));
    }
}

void HitAnalysis::lookAt (int64_t step, int64_t now, double at, double beatsPerSample)
{
    const float expected = timing.expected (step);
    const double samplesPerSixteenth = 0.25 / beatsPerSample;
    const double centre = static_cast<double> (step) + expected;
    // A step the groove leaves in place is looked at only while the read is
    // moved, so that a faint hit there brings it back rather than move too.
    const bool unmoved = std::abs (target[step & 15] - expected) * samplesPerSixteenth < datingError;
    if ((! lastMoved && unmoved)
        || std::abs (lastOnsetPosition - centre) < 0.2 || confirmLeft > 0 || records.full())
        return;
    // Ages (samples before now) of the window's first and last sample; a
    // late look reads the same samples a timely one would.
    const double centreAge = (at - centre) * samplesPerSixteenth;
    const auto startAge = static_cast<int32_t> (std::lround (centreAge + lookHalf));
    const auto endAge = static_cast<int32_t> (std::lround (centreAge - lookHalf));
    const int32_t length = startAge + lookBefore;
    if (endAge - lookAfter < 1 || length > searchLength)
        return;
    // The bands' fast envelopes (as the blind test's), run in over 4 ms,
    // oldest first, into scratch (free between descriptions).
    const int32_t n = length + smoothLength - (endAge - lookAfter) + 1;
    float* ew = frame.data();
    float* eb = ew + n;
    bandEnvelopes (length + smoothLength, n, ew, eb);
    // An attack within the window: the envelope's peak there (and just
    // after, while the attack peaks) above its peak over the lookBefore
    // samples before it, long enough to span a voice's pitch period, so that
    // a held or sung sound, which only ripples, does not pass. It rises in
    // both bands; or, where the tail of the hit just before still falls in
    // the whole band (a swung hat after a snare), by half as much again
    // above 3 kHz while the whole band keeps at least 0.8 of its level, or
    // by the look's ratio above how the whole band moves while it falls.
    const int32_t first = smoothLength + lookBefore;
    const auto rise = [&] (const float* e) {
        const float before = *std::max_element (e + smoothLength, e + first);
        const float peak = *std::max_element (e + first, e + n);
        return peak > absoluteThreshold ? peak / std::max (before, std::numeric_limits<float>::min()) : 0.0f;
    };
    const float wholeRise = rise (ew), brightRise = rise (eb);
    const bool both = wholeRise > lookRatio && brightRise > lookRatio;
    const bool brightAlone = (brightRise > 1.0f + 1.5f * (lookRatio - 1.0f) && wholeRise > 0.8f)
                             || (wholeRise < 1.0f && brightRise > faintRatio && brightRise > lookRatio * wholeRise);
    // A hat under a crash or inside a wash of hats and shakers may not rise
    // at all. Where the input played this place within the last two bars
    // its attack is taken to be where the input plays it: in a bright wash,
    // not a held tone a splice would be heard in, where it also played the
    // place in the beat within the last two beats; or, under a held tone, on
    // a step the groove leaves in place, where the read then comes back
    // under the hit that plays there (a snare under a sung vowel) instead of
    // carrying it with the syllable moved before it. A faint rise, too
    // small to date a hit by, still tells that the place is played, for the
    // next time round. Near silence hides nothing: a hit there rises on
    // its own.
    const auto levelBefore = [&] (const float* e) { return *std::max_element (e + smoothLength, e + first); };
    const bool wash = levelBefore (eb) > washShare * levelBefore (ew);
    const bool assumed = ! both && ! brightAlone && (wash || unmoved) && levelBefore (ew) > absoluteThreshold
                         && (timing.playedLately (step) || (wash && timing.playedInBeat (step)));
    if (! both && ! brightAlone && wholeRise > faintRatio && brightRise > faintRatio)
        timing.heard (step);
    if (! both && ! brightAlone && ! assumed)
        return;
    // A quiet hit whose band below 120 Hz rises with it is a soft kick's or
    // a tom's, unless it is a bright stroke in a wash of hats whose body
    // only leaks there (a ghost snare over a ringing kick): the blind test
    // and the kick test are left to judge it. The ring before is taken over
    // a whole period of a slow boom.
    const float lowBefore = ringPeakBefore (startAge);
    float lowPeak = 0.0f;
    for (int32_t age = startAge; age >= endAge - lookAfter; --age)
        lowPeak = std::max (lowPeak, std::abs (low.read (age)));
    if (lowPeak > absoluteThreshold && lowPeak > lookRatio * lowBefore && (! wash || soundsLow (startAge, endAge - lookAfter)))
        return;
    // A rise whose start is found after the window (a second transient of
    // the hit) is dated at the window's end. One found before the window
    // is dated at its start in a wash, whose hats it ran back into; in a
    // held sound it is none (a voice's ripple).
    double back = assumed ? centreAge : refineAttack (length);
    if (wash)
        back = std::min (back, static_cast<double> (startAge));
    back = std::max (back, static_cast<double> (endAge));
    if (back > startAge || back < endAge)
        return;
    addRecord (now, at * 0.25, beatsPerSample, back, std::max (whole.level, bright.level), assumed);
    records.back().looked = true;
    assumedMoves += assumed ? 1 : 0;
    // An assumed attack keeps nothing off: a real one just after takes its date.
    if (! assumed)
        holdOff = std::max (holdOff, holdOffLength - static_cast<int32_t> (back));
}

namespace
{
// The samples of [from, to) into the two peaks, as RiseDetector::take adds
// them, until the first where either band passes its limit (`test` only);
// returns where it stopped. Envelopes are never NaN, so the peak of four
// lanes is the peak of the samples in any order.
int32_t scanPeaks (const float* whole, const float* bright, int32_t from, int32_t to, bool test, float wholeLimit,
                   float brightLimit, float& wholePeak, float& brightPeak)
{
    using Lanes = simd::Floats4;
    int32_t i = from;
    if (to - from >= 8)
    {
        const Lanes wLimit = { wholeLimit, wholeLimit, wholeLimit, wholeLimit };
        const Lanes bLimit = { brightLimit, brightLimit, brightLimit, brightLimit };
        Lanes wPeak = { wholePeak, wholePeak, wholePeak, wholePeak }, bPeak = { brightPeak, brightPeak, brightPeak, brightPeak };
        for (; i + 4 <= to; i += 4)
        {
            Lanes w, b;
            simd::load (w, whole + i);
            simd::load (b, bright + i);
            if (test && simd::anySet ((w > wLimit) | (b > bLimit)))
                break;
            wPeak = wPeak < w ? w : wPeak;
            bPeak = bPeak < b ? b : bPeak;
        }
        for (int k = 0; k < 4; ++k)
        {
            wholePeak = std::max (wholePeak, wPeak[k]);
            brightPeak = std::max (brightPeak, bPeak[k]);
        }
    }
    for (; i < to; ++i)
    {
        if (test && (whole[i] > wholeLimit || bright[i] > brightLimit))
            break;
        wholePeak = std::max (wholePeak, whole[i]);
        brightPeak = std::max (brightPeak, bright[i]);
    }
    return i;
}
} // namespace

int32_t HitAnalysis::writeQuiet (const float* midIn, const float* lowIn, const float* wholeLevel,
                                const float* brightLevel, int32_t n, double beat, double beatsPerSample)
{
    // Short of the next look by a margin for the clock's rounding (a broken
    // clock looks at no step).
    const double at = 4.0 * beat;
    if (grid && std::isfinite (at) && beatsPerSample > 0.0)
    {
        const double before = lookAnchored (at) ? (lookDue (lookStep, beatsPerSample) - at) * 0.25 / beatsPerSample - 2.0 : 0.0;
        if (before < n)
            n = static_cast<int32_t> (std::max (std::floor (before), 0.0));
    }
    // The counters and peaks work on copies, kept in registers: the float
    // loads could otherwise be reading them for all the compiler knows.
    int32_t fill = peakFill, hold = holdOff, confirm = confirmLeft;
    float wholePeak = whole.current, brightPeak = bright.current;
    // A band rises above the larger of the threshold and the ratio over its
    // peak before (RiseDetector::rises); that peak moves only as a slot closes.
    const auto limit = [this] (const RiseDetector& d) { return std::max (absoluteThreshold, onsetRatio * d.before); };
    float wholeLimit = limit (whole), brightLimit = limit (bright);
    int32_t i = 0;
    while (i < n)
    {
        const int32_t toSlot = peakLength - fill; // the last of these closes the slot
        if (hold > 0)
        {
            // Nothing is tested within the hold-off but a candidate's confirmation.
            if (confirm > 0 && brightLevel[i] > confirmLevel)
                break;
            const int32_t m = confirm > 0 ? 1 : std::min ({ n - i, hold, toSlot });
            scanPeaks (wholeLevel, brightLevel, i, i + m, false, 0.0f, 0.0f, wholePeak, brightPeak);
            i += m;
            fill += m;
            hold -= m;
            if (confirm > 0)
                --confirm;
        }
        else
        {
            // The rises are tested up to the sample before the slot closes:
            // that one tests them on the new peak before, in the full step.
            const int32_t to = i + std::min (n - i, toSlot - 1);
            const int32_t stop = scanPeaks (wholeLevel, brightLevel, i, to, true, wholeLimit, brightLimit, wholePeak,
                                            brightPeak);
            fill += stop - i;
            i = stop;
            break;
        }
        if (fill == peakLength)
        {
            fill = 0;
            whole.current = wholePeak;
            bright.current = brightPeak;
            followSound (whole.current);
            whole.closeSlot();
            bright.closeSlot();
            wholePeak = brightPeak = 0.0f;
            wholeLimit = limit (whole);
            brightLimit = limit (bright);
        }
    }
    if (i > 0)
    {
        whole.level = wholeLevel[i - 1];
        bright.level = brightLevel[i - 1];
    }
    whole.current = wholePeak;
    bright.current = brightPeak;
    peakFill = fill;
    holdOff = hold;
    confirmLeft = confirm;
    mid.writeBlock (midIn, i);
    low.writeBlock (lowIn, i);
    return i;
}

void HitAnalysis::followSound (float slotPeak)
{
    if (sinceOnset >= followSlots)
        return;
    if (sinceOnset < onsetPeakSlots)
        onsetPeak = std::max (onsetPeak, slotPeak);
    else
        dip = std::min (dip, slotPeak);
    ++sinceOnset;
}

bool HitAnalysis::mayContinue() const
{
    // Dark (a voiced sound's energy lies below 3 kHz) and following a sound
    // that still rings.
    return bright.level < 0.4f * whole.level && sinceOnset < followSlots && dip > 0.3f * onsetPeak;
}

void HitAnalysis::addRecord (int64_t now, double beat, double beatsPerSample, double back, float strength,
                             bool assumed)
{
    // An assumed attack has no sound of its own to begin early, and keeps
    // no lead-in from reaching back past it.
    if (! assumed)
        back = leadIn (now, back);
    sinceOnset = 0;
    onsetPeak = 0.0f;
    dip = std::numeric_limits<float>::max();
    // A full list loses the onset, but the hold-off still applies.
    OnsetRecord r;
    r.time = now - static_cast<int64_t> (std::ceil (back));
    if (! assumed)
        previousAttack = r.time;
    r.assumed = assumed;
    r.strength = strength;
    r.beat = beat - back * beatsPerSample;
    r.decideAge = describeAge;
    // A real attack just after an assumed one replaces it. Where the band
    // above 3 kHz shows that a sound began at the step and this is its
    // strike, its lead-in hidden in the wash (a tambourine shakes some 10 ms
    // before it strikes, a shaker ghost swells for over 20), it takes the
    // assumed attack's date and, found by the look, sets no place. Where the
    // assumed attack was decided already its move stays in force, and the
    // strike keeps to it rather than pull the read back over the lead-in,
    // which would lose the note's start. A hit after a tail that falls
    // there keeps its own date.
    if (assumed)
    {
        assumedTime = r.time;
        assumedBeat = r.beat;
    }
    else if (r.time > assumedTime && leadsInto (now, assumedTime, r.time))
    {
        r.time = assumedTime;
        r.beat = assumedBeat;
        r.looked = true;
    }
    if (! records.empty() && records.back().assumed && ! records.back().decided
        && r.time - records.back().time < assumedReach)
        records.back().dropped = true;
    // A box that waits reads what follows its frame up to here. The
    // record of this onset may be boxed and gone before that box is read.
    if (! assumed)
        for (int32_t i = 0; i < records.count; ++i)
        {
            OnsetRecord& e = records[i];
            if (! e.boxed && e.time < r.time && (e.nextOnset == 0 || r.time < e.nextOnset))
                e.nextOnset = r.time;
        }
    if (! records.push (r))
        return;
    lastOnsetPosition = r.beat * 4.0;
    if (! assumed)
        struck[struckCount++ % 4] = lastOnsetPosition;
    const auto step = static_cast<int64_t> (std::floor (4.0 * r.beat + 0.5));
    lastMoved = grid && std::abs (target[step & 15] - (4.0 * r.beat - static_cast<double> (step))) * 0.25 / beatsPerSample >= datingError;
}

void HitAnalysis::rest (int64_t n)
{
    // Every slot closed meanwhile holds zero, and so does every slot now.
    const int64_t filled = peakFill + n;
    const auto closed = static_cast<int32_t> ((filled / peakLength) & (RiseDetector::slots - 1));
    peakFill = static_cast<int32_t> (filled % peakLength);
    for (RiseDetector* d : { &whole, &bright })
        d->write = (d->write + closed) & (RiseDetector::slots - 1);
    holdOff = static_cast<int32_t> (std::max<int64_t> (holdOff - n, 0));
    // The silence is the lowest the last sound fell to, once past its peak.
    const int64_t since = sinceOnset + filled / peakLength;
    if (sinceOnset < followSlots && since > onsetPeakSlots)
        dip = 0.0f;
    sinceOnset = static_cast<int32_t> (std::min<int64_t> (since, followSlots));
}

namespace
{
struct Rise
{
    int32_t floorAt = 0, peakAt = 0;
    float floor = 0.0f, peak = 0.0f;
    float level = 0.0f; // the mean of the floor's millisecond: what rang under the attack
    float base = 0.0f;  // the crest of what sounded just before the attack
    float threshold = 0.0f;
    int32_t footAt = 0; // the first sample of the attack above the threshold
    int32_t topAt = 0;  // the last sample of the rise its line is fitted to
    bool sharp = false; // a rise out of a held sound's crest, see riseIn
};

// Back from the peak while above the threshold, bridging dips under `bridge`
// samples, no further than the floor.
int32_t walkBack (const float* e, int32_t peakAt, int32_t floorAt, float threshold, int32_t bridge)
{
    int32_t i = peakAt;
    for (;;)
    {
        int32_t j = i - 1;
        while (j > floorAt && j >= i - bridge && e[j] < threshold)
            --j;
        if (j <= floorAt || j < i - bridge)
            return i;
        i = j;
    }
}

// The attack, peaking within [attackFrom, n), and the level it rose from,
// searched from `from` on. The floor is the quietest 1 ms before the peak,
// taken at its loudest: an earlier sound's tail falls into it, and the
// threshold set from it stands above that tail's ripple and noise rather
// than inside it.
Rise riseIn (const float* e, int32_t from, int32_t attackFrom, int32_t n, int32_t half, int32_t hold, int32_t bridge)
{
    Rise r;
    r.peakAt = std::max (from, attackFrom);
    for (int32_t k = r.peakAt; k < n; ++k)
        if (e[k] >= e[r.peakAt])
            r.peakAt = k;
    r.peak = e[r.peakAt];
    r.floorAt = from;
    float previous = -1.0f; // the loudest of the half-millisecond before
    float previousSum = 0.0f;
    for (int32_t k = from; k + half <= r.peakAt; k += half)
    {
        float m = 0.0f, sum = 0.0f;
        for (int32_t j = k; j < k + half; ++j)
        {
            m = std::max (m, e[j]);
            sum += e[j];
        }
        const float loudest = std::max (m, previous);
        if (previous >= 0.0f && (r.floorAt == from || loudest < r.floor))
        {
            r.floor = loudest;
            r.floorAt = k;
            r.level = (sum + previousSum) / static_cast<float> (2 * half);
        }
        previous = m;
        previousSum = sum;
    }
    r.base = r.floor;
    r.threshold = r.floor + 0.2f * (r.peak - r.floor);
    r.footAt = walkBack (e, r.peakAt, r.floorAt, r.threshold, bridge);
    r.topAt = r.peakAt;
    // A held chord ripples far above its troughs, and the walk from the
    // floor's threshold runs back through its crests. The attack is then the
    // latest sharp rise after that walk's end out of the crest of the `hold`
    // samples before it: a peak at least 1.7 times that crest, crossed a
    // fifth of the way up from it, most of the way reached within `half`
    // samples. Its line is fitted up to four fifths of what it reached: the
    // ripple after it would tilt the line.
    for (int32_t k = r.peakAt; k > std::max (r.footAt + bridge, attackFrom); --k)
    {
        if (e[k] <= e[k - 1])
            continue;
        const float crest = *std::max_element (e + std::max (from, k - hold), e + k);
        const float threshold = crest + 0.2f * (r.peak - crest);
        if (r.peak < 1.7f * crest || e[k - 1] >= threshold || e[k] < threshold)
            continue;
        const float reached = *std::max_element (e + k, e + std::min (r.peakAt, k + half) + 1);
        if (reached < crest + 0.6f * (r.peak - crest))
            continue;
        r.sharp = true;
        r.base = crest;
        r.threshold = threshold;
        r.footAt = k;
        const float near = crest + 0.8f * (reached - crest);
        r.topAt = k;
        while (e[r.topAt] < near)
            ++r.topAt;
        break;
    }
    return r;
}

// Where the envelope crosses `level` between samples k − 1 and k.
double crossingAt (const float* e, int32_t k, float level)
{
    const float lo = e[k - 1], hi = e[k];
    return static_cast<double> (k - 1) + (hi > lo ? std::clamp ((level - lo) / (hi - lo), 0.0f, 1.0f) : 1.0f);
}
} // namespace

double HitAnalysis::refineAttack (int32_t length, bool blind, int32_t until)
{
    // The last 20 ms (plus a run-in for the filters), oldest first, rectified
    // and smoothed over 0.2 ms, in the whole band and above 3 kHz. The attack
    // lies in the part after the first lookBefore samples (a detection comes
    // early in its rise, a look's window starts there), and is dated in the
    // band it stands out of more: a hat over a kick's ripple, or a kick under
    // a held chord, above 3 kHz; a tom or a bass pluck in the whole band.
    const int32_t n = length + smoothLength;
    float lp = 0.0f, topLp = 0.0f, env = 0.0f, brightEnv = 0.0f, topEnv = 0.0f;
    float* e = frame.data(); // scratch, free between descriptions
    float* eb = e + n;
    float* et = eb + n;
    for (int32_t k = 0; k < n; ++k)
    {
        const float x = mid.read (n - k + until);
        lp += (x - lp) * bright.filter.coefficient;
        topLp += (x - topLp) * topCoefficient;
        env += (std::abs (x) - env) * smoothCoef;
        brightEnv += (std::abs (x - lp) - brightEnv) * smoothCoef;
        topEnv += (std::abs (x - topLp) - topEnv) * smoothCoef;
        e[k] = env;
        eb[k] = brightEnv;
        et[k] = topEnv;
    }
    const int32_t half = std::max (1, static_cast<int32_t> (0.0005f * rate));
    const int32_t bridge = std::max (1, static_cast<int32_t> (0.001f * rate));
    const int32_t hold = std::max (1, static_cast<int32_t> (0.003f * rate));
    const int32_t attackFrom = std::min (smoothLength + lookBefore, n - 1);
    const Rise inWhole = riseIn (e, smoothLength, attackFrom, n, half, hold, bridge);
    const Rise inBright = riseIn (eb, smoothLength, attackFrom, n, half, hold, bridge);
    // A band whose attack peaks no higher than it stood before the part
    // searched for it (a held chord's crest) does not date it.
    const auto risesAbove = [&] (const float* band, const Rise& r) {
        return r.peak > *std::max_element (band + smoothLength, band + attackFrom);
    };
    // A blind detection fires as its band rises: a band whose rise peaked
    // more than 3 ms before it (a low tone's beating swell under a hat that
    // fired above 3 kHz) did not fire it.
    const auto fired = [&] (const Rise& r) { return ! blind || r.peakAt >= n - 1 - hold; };
    const bool wholeRises = risesAbove (e, inWhole) && fired (inWhole);
    const bool brightRises = risesAbove (eb, inBright) && fired (inBright);
    const bool useBright = wholeRises != brightRises ? brightRises
                                                     : inBright.peak * inWhole.floor > inWhole.peak * inBright.floor;
    // Above 5 kHz where the attack stands out more there and rises later
    // than above 3 kHz: what rose first is a chord's swell below 5 kHz (an
    // electric piano beating under a hat), which would date it early.
    const Rise inTop = useBright ? riseIn (et, smoothLength, attackFrom, n, half, hold, bridge) : Rise {};
    const bool useTop = useBright && risesAbove (et, inTop) && inTop.footAt > inBright.footAt + bridge
                        && inTop.peak * inBright.floor > inBright.peak * inTop.floor;
    const Rise& rise = useTop ? inTop : useBright ? inBright : inWhole;
    if (useBright)
        e = useTop ? et : eb;
    const float threshold = rise.threshold;
    const int32_t i = rise.footAt;
    // A hit rising slowly out of a ring shows above it only some way into
    // its rise: the line that fits the rise from there to its peak is carried
    // back to the level that rang under it, where the hit began. A sharp
    // attack's line meets that level within a fraction of a millisecond.
    // A sharp rise out of a crest began at most `half` samples before it
    // crossed.
    const double fifth = crossingAt (e, i, threshold);
    const int32_t top = rise.topAt;
    const int32_t earliest = rise.sharp ? std::max (smoothLength, i - half) : smoothLength;
    double sumT = 0.0, sumE = 0.0, sumTT = 0.0, sumTE = 0.0;
    for (int32_t k = i; k <= top; ++k)
    {
        const auto t = static_cast<double> (k - i);
        sumT += t;
        sumE += e[k];
        sumTT += t * t;
        sumTE += t * e[k];
    }
    const auto count = static_cast<double> (top - i + 1);
    const double spread = count * sumTT - sumT * sumT;
    const double slope = spread > 0.0 ? (count * sumTE - sumT * sumE) / spread : 0.0;
    double start = fifth;
    if (slope > 0.0)
    {
        const double atI = (sumE - slope * sumT) / count;
        start = std::clamp (static_cast<double> (i) + (rise.level - atI) / slope, static_cast<double> (earliest), fifth);
    }
    // Sample k of the scratch lies n − 1 − k samples before the search's end.
    return static_cast<double> (n - 1 + until) - start;
}

bool HitAnalysis::leadsInto (int64_t now, int64_t from, int64_t to) const
{
    if (to - from >= leadReach)
        return false;
    const auto span = static_cast<int32_t> (to - from);
    const auto fromAge = static_cast<int32_t> (now - from);
    float lp = 0.0f, before = 0.0f, early = 0.0f, late = 0.0f;
    for (int32_t age = fromAge + span + smoothLength; age > fromAge - span; --age)
    {
        const float x = mid.read (age);
        lp += (x - lp) * bright.filter.coefficient;
        const float level = std::abs (x - lp);
        if (age <= fromAge - span / 2)
            late += level;
        else if (age <= fromAge)
            early += level;
        else if (age <= fromAge + span)
            before += level;
    }
    // A sound that began at `from`: the band stands no lower after it than
    // as long before, and strikes soon. Or a lead-in that swells to its
    // strike, though under the tail of the hit before: it keeps at least
    // half that tail's level and rises towards `to`, where a ring holds or
    // falls. (`early` and `late` are sums over half the span each.)
    const bool began = early + late >= before && span < assumedReach;
    const bool swells = late >= 1.1f * early && 2.0f * early >= 0.5f * before;
    return began || swells;
}

double HitAnalysis::leadIn (int64_t now, double back) const
{
    // The band above 3 kHz, smoothed as refineAttack smooths it, in
    // millisecond means from the attack's start back: blocks[k] is the k-th
    // millisecond before it.
    const auto foot = static_cast<int32_t> (std::ceil (back));
    const int32_t first = foot + (leadBlocks + leadReference) * leadBlock;
    const int32_t runIn = smoothLength;
    float blocks[leadBlocks + leadReference + 1] {};
    float lp = 0.0f, env = 0.0f, strike = 0.0f;
    for (int32_t age = first + runIn; age >= 1; --age)
    {
        const float x = mid.read (age);
        lp += (x - lp) * bright.filter.coefficient;
        env += (std::abs (x - lp) - env) * smoothCoef;
        if (age > foot && age <= first)
            blocks[(age - foot - 1) / leadBlock + 1] += env;
        if (age <= foot)
            strike = std::max (strike, env);
    }
    // The lead-in reaches back to the earliest millisecond j from which its
    // first three stand clearly above the few before it and none between it
    // and the attack falls back to them: a decaying tail, a held chord or a
    // wash stands no lower than what sounded before, and is no lead-in.
    const auto mean = [&] (int32_t from, int32_t to) {
        float sum = 0.0f;
        for (int32_t k = from; k <= to; ++k)
            sum += blocks[k];
        return sum / static_cast<float> (to - from + 1);
    };
    // A lead-in is heard: one 30 dB under the strike heard so far lies below
    // where a sample's attack is taken to begin, and one near silence is a
    // sample's own faint residue.
    const float audible = std::max (strike * leadAudible, 2.0f * absoluteThreshold) * static_cast<float> (leadBlock);
    const int64_t sincePrevious = now - previousAttack - leadBlock * 3;
    for (int32_t j = leadBlocks; j >= leadShortest; --j)
    {
        if (static_cast<int64_t> (foot) + static_cast<int64_t> (j) * leadBlock > sincePrevious)
            continue;
        const float reference = mean (j + 1, j + leadReference);
        if (mean (j - 2, j) <= leadRatio * reference || mean (1, j) < audible)
            continue;
        if (*std::min_element (blocks + 1, blocks + j + 1) <= reference)
            continue;
        return back + static_cast<double> (j * leadBlock);
    }
    return back;
}

void HitAnalysis::feed (OnsetRecord& r, int64_t now, int64_t most)
{
    // The timing reads the first timingLength samples after the attack, the
    // box (undecimated) as many as its frame holds; each sum takes its
    // samples oldest first, as one pass over the finished frame would.
    HitSums& s = r.sums;
    if (s.added == 0)
        s.shape = BoxShape (rate);
    const int64_t first = s.added;
    const int64_t end = first + std::clamp<int64_t> (now - r.time - first, 0, most);
    const int64_t timed = r.decided ? first : std::clamp<int64_t> (timingLength, first, end);
    const int64_t boxed = boxDecimation == 1 ? std::clamp<int64_t> (static_cast<int64_t> (frame.size()), first, end) : first;
    const auto delayOf = [&] (int64_t k) { return static_cast<int32_t> (now - r.time - k); };
    for (int64_t k = first; k < timed; ++k)
    {
        const float m = mid.read (delayOf (k)), l = low.read (delayOf (k));
        s.midPeak = std::max (s.midPeak, std::abs (m));
        s.lowPeak = std::max (s.lowPeak, std::abs (l));
        s.midEnergy += static_cast<double> (m) * m;
        s.lowEnergy += static_cast<double> (l) * l;
    }
    for (int64_t k = first; k < boxed; ++k)
        s.shape.add (0.0f + mid.read (delayOf (k)));
    s.added = std::max ({ first, timed, boxed });
}

void HitAnalysis::searchAhead (OnsetRecord& r, int64_t now)
{
    // An averaged-down frame is searched when described.
    if (! r.decided || r.boxed || r.lateFrom != 0 || boxDecimation != 1)
        return;
    HitSums& s = r.sums;
    const int64_t age = now - r.time;
    const auto n = static_cast<int32_t> (std::min<int64_t> (r.boxAge, static_cast<int64_t> (frame.size())));
    if (s.pitchFrame != n)
    {
        s.pitch = PitchSearch (pitchBodyLength (n, rate), rate, isa);
        s.pitchFrame = n;
    }
    const int32_t from = n - s.pitch.length();
    const auto available = static_cast<int32_t> (std::clamp<int64_t> (age - from, 0, s.pitch.length()));
    if (s.pitch.finished() || available < s.pitch.needs())
        return;
    // Most hits die away before their frame ends and are never searched:
    // the search goes on only while the last few milliseconds still sound at
    // the level a held frame keeps to its end. Past a pause it catches up at
    // most twice its pace; the description does what is left.
    const int64_t newest = age - from - available + 1; // the delay of the body's last sample so far
    const int32_t recentLength = std::min (available, std::max (1, n / 8));
    mid.copyOldestFirst (static_cast<int32_t> (newest) + recentLength - 1, recentLength, frame.data());
    // Counted rather than the peak taken, which the compiler can vectorise.
    const float level = 0.3f * s.shape.peakSoFar();
    int32_t loud = 0;
    for (int32_t k = 0; k < recentLength; ++k)
        loud += std::abs (frame[static_cast<size_t> (k)]) >= level;
    if (loud == 0)
        return;
    // The body as describeBox copies it (into scratch, free between
    // descriptions), but for the sign of its zeros, which no squared
    // difference keeps.
    mid.copyOldestFirst (static_cast<int32_t> (age - from), available, frame.data());
    s.pitch.advance (frame.data(), available, catchUpLags);
}

bool HitAnalysis::mayBeKick (const OnsetRecord& r, int64_t now) const
{
    return kickBody (r, now, 0.0f);
}

bool HitAnalysis::provesKick (const OnsetRecord& r, int64_t now) const
{
    // Twice the ring's crest: a hat over a ringing bass does not pass.
    return kickBody (r, now, 2.0f);
}

bool HitAnalysis::kickBody (const OnsetRecord& r, int64_t now, float aboveRing) const
{
    const auto age = static_cast<int32_t> (now - r.time);
    float midPeak = 0.0f, lowPeak = 0.0f;
    for (int32_t delay = age; delay >= 1; --delay)
    {
        midPeak = std::max (midPeak, std::abs (mid.read (delay)));
        lowPeak = std::max (lowPeak, std::abs (low.read (delay)));
    }
    if (lowPeak > 0.02f && lowPeak > 0.25f * midPeak)
        return aboveRing <= 0.0f || lowPeak > aboveRing * ringPeakBefore (age);
    if (age >= kickSight)
        return false;
    // A kick's body takes some 10 ms to show below 120 Hz (the boom's first
    // quarter period and the crossover's delay) while its beater peaks above
    // within a millisecond or two: sooner, the low band is held to what of
    // the body can have risen by now, once it rises out of what rang there
    // before the hit.
    const float ring = ringPeakBefore (age);
    const float shown = static_cast<float> (age) / static_cast<float> (kickSight);
    return lowPeak > ring && lowPeak > 0.02f * shown && lowPeak > 0.25f * shown * midPeak;
}

bool HitAnalysis::watchHoldOff (OnsetRecord& r, int64_t now, double beatsPerSample)
{
    // Once a later hit places a move of its own, the read is no longer this
    // hit's to bring back: a rest placed after that move would undo it.
    for (int32_t i = 0; i < records.count; ++i)
        if (records[i].time > r.time)
            r.bodyScanned = holdOffLength;
    const auto age = static_cast<int32_t> (now - r.time);
    const int32_t end = std::min (age, holdOffLength);
    if (r.bodyScanned >= end)
        return false;
    while (r.bodyScanned < end && std::abs (low.read (age - r.bodyScanned)) <= r.bodyLevel)
        ++r.bodyScanned;
    if (r.bodyScanned >= end)
        return false;
    // The body passed: the hit's own (a kick or a tom the kick test let
    // pass shows it within kickSight), or a later one's.
    const int32_t body = r.bodyScanned;
    r.bodyScanned = holdOffLength;
    if (body < kickSight)
        return false;
    // Its attack: the first to rise anew in the time a kick's body takes to
    // pass that level, twice kickSight at most.
    const int64_t at = riseAgain (r, now, std::max (body - 2 * kickSight, againAfter * peakLength), body);
    if (at < 0 || records.full())
        return false;
    // The hit's own later transients are weaker than its attack (what the
    // hold-off keeps from firing again); a new hit stands out louder.
    const auto split = static_cast<int32_t> (at - r.time);
    float own = 0.0f, later = 0.0f;
    for (int32_t k = 0; k < split; ++k)
        own = std::max (own, std::abs (mid.read (age - k)));
    for (int32_t k = split; k < body; ++k)
        later = std::max (later, std::abs (mid.read (age - k)));
    if (later <= own)
        return false;
    // Dated as a detection there would be, but not back into the hit's own attack.
    OnsetRecord k;
    const double back = refineAttack (searchLength, true, static_cast<int32_t> (now - at));
    k.time = std::max (now - static_cast<int64_t> (std::ceil (back)), r.time + againAfter * peakLength);
    k.beat = r.beat + static_cast<double> (k.time - r.time) * beatsPerSample;
    k.strength = r.strength;
    k.decideAge = describeAge;
    k.assumed = k.swallowed = true;
    k.bodyScanned = holdOffLength;
    records.push (k);
    return true;
}

int64_t HitAnalysis::riseAgain (const OnsetRecord& r, int64_t now, int32_t from, int32_t until) const
{
    // The detectors' filters, run in from before the slots they look back over.
    const auto age = static_cast<int32_t> (now - r.time);
    const int32_t runIn = std::min ((RiseDetector::farSlot + 4) * peakLength, ringBefore);
    RiseDetector w, b;
    w.filter.coefficient = whole.filter.coefficient;
    b.filter.coefficient = bright.filter.coefficient;
    w.filter.fast = whole.filter.fast;
    b.filter.fast = bright.filter.fast;
    w.filter.fast.state = b.filter.fast.state = 0.0f;
    bool rose = true;
    int32_t fill = 0;
    for (int32_t k = -runIn; k < until; ++k)
    {
        const float x = mid.read (age - k);
        w.take (w.filter.step (x));
        b.take (b.filter.step (x));
        if (++fill == peakLength)
        {
            fill = 0;
            w.closeSlot();
            b.closeSlot();
        }
        const bool rises = w.rises (onsetRatio, absoluteThreshold) || b.rises (onsetRatio, absoluteThreshold);
        if (rises && ! rose && k >= from)
            return r.time + k;
        rose = rises;
    }
    return -1;
}

int32_t HitAnalysis::kickDecisionAge (const OnsetRecord& r, int64_t now) const
{
    return now - r.time < kickSight ? std::min (kickSight, describeAge) : describeAge;
}

void HitAnalysis::describeTiming (OnsetRecord& r, int64_t now)
{
    const int64_t age = now - r.time;
    const int32_t n = static_cast<int32_t> (std::min<int64_t> (age, timingLength));
    // The band below 120 Hz as it rang in the 25 ms before the attack: a
    // bass or an 808's boom that already rang is not this hit's. Its power
    // is taken from its crest as well as its mean over a whole period of a
    // 40 Hz boom, so a hat struck near a zero crossing of a loud boom does
    // not take the ring's next swing for a body of its own.
    double lowBefore = 0.0;
    for (int32_t k = 1; k <= ringBefore; ++k)
    {
        const float l = low.read (static_cast<int32_t> (age + k));
        lowBefore += static_cast<double> (l) * l;
    }
    const float ringPeak = ringPeakBefore (age);
    const double ringPower = std::max (lowBefore / ringBefore, 0.5 * static_cast<double> (ringPeak) * ringPeak);
    feed (r, now);
    const float lowPeak = r.sums.lowPeak;
    const double midEnergy = r.sums.midEnergy, lowEnergy = r.sums.lowEnergy;
    r.midPeak = r.sums.midPeak;
    // A kick's body below 120 Hz carries more energy than everything above
    // it; a tom's or a snare's does not. A kick with a bright beater, or one
    // under ringing chords, still carries far more than its 120 to 400 Hz,
    // where a tom's or a snare's body sounds. That band is filtered only for
    // the hits the first two tests leave open.
    const double body = std::max (0.0, lowEnergy - ringPower * n);
    r.bodyLevel = std::max (0.06f, 1.5f * ringPeak);
    // A kick under another hit's ring (a bass note's) is told by its body
    // rising out of that ring, as loud beside its beater as a kick's body.
    if (r.swallowed)
        r.kick = lowPeak > r.bodyLevel && lowPeak > 0.25f * r.sums.midPeak;
    else
        r.kick = lowPeak > 0.06f && (body > 0.8 * midEnergy || (body > 0.5 * midEnergy && body > 1.6 * lowMidEnergy (age, n)));
    r.decided = true;
    if (r.assumed)
        return;
    averageStrength += (r.strength - averageStrength) * 0.05f;
    if (grid && ! r.kick)
    {
        const auto step = static_cast<int64_t> (std::floor (4.0 * r.beat + 0.5));
        const auto offset = static_cast<float> (4.0 * r.beat - static_cast<double> (step));
        if (! r.looked && offset >= -StepTiming::earliest && offset <= StepTiming::latest && clear (age, r.midPeak))
            timing.learn (step, offset);
        else
            timing.heard (step);
    }
}

bool HitAnalysis::soundsLow (int32_t from, int32_t to)
{
    // A snare's, a hat's or a brush's stroke spreads its energy far above
    // 400 Hz, and its body leaks below 120 Hz only through the crossover's
    // skirt: under a tenth of its energy from 150 Hz, far less from higher
    // up. A kick's or a tom's body below 120 Hz carries more than that
    // beside its 120 to 400 Hz, and a tom's, a soft kick's or a low voice's
    // sound above 120 Hz lies mostly below 400 Hz. A ring from before is
    // left in: taken out, it lets through ghost snares struck over a
    // kick's tail, whose rise there then fires a second time.
    double lowEnergy = 0.0, midEnergy = 0.0;
    for (int32_t age = from; age >= to; --age)
    {
        const float l = low.read (age), m = mid.read (age);
        lowEnergy += static_cast<double> (l) * l;
        midEnergy += static_cast<double> (m) * m;
    }
    const double lowMid = lowMidEnergy (from, from - to + 1);
    return lowEnergy > 0.12 * lowMid || lowMid > 0.5 * midEnergy;
}

float HitAnalysis::ringPeakBefore (int64_t age) const
{
    float peak = 0.0f;
    for (int32_t k = 1; k <= ringBefore; ++k)
        peak = std::max (peak, std::abs (low.read (static_cast<int32_t> (age + k))));
    return peak;
}

bool HitAnalysis::clear (int64_t age, float midPeak) const
{
    float before = 0.0f;
    for (int32_t k = 1; k <= searchLength / 2; ++k)
        before = std::max (before, std::abs (mid.read (static_cast<int32_t> (age + k))));
    return midPeak > 3.0f * before;
}

double HitAnalysis::lowMidEnergy (int64_t age, int32_t n)
{
    // The filter settles over the 10 ms before the attack.
    lowMid.reset();
    for (int32_t k = 2 * kickBefore; k >= 1; --k)
        lowMid.lowPass (mid.read (static_cast<int32_t> (age + k)));
    double energy = 0.0;
    for (int32_t k = 0; k < n; ++k)
    {
        const float lm = lowMid.lowPass (mid.read (static_cast<int32_t> (age - k)));
        energy += static_cast<double> (lm) * lm;
    }
    return energy;
}

int32_t HitAnalysis::boxAgeFor (float shiftSamples) const
{
    const int32_t earlier = std::min (static_cast<int32_t> (shiftSamples), 0);
    return std::max (describeAge, lookahead + earlier - arrivalGuard);
}

int32_t HitAnalysis::copyFrame (int64_t age, int32_t from, int32_t to)
{
    // Above about 72 kHz the frame is averaged down to 48 kHz or near it: the
    // box features need no more, and the pitch search's cost grows with the
    // square of the rate, which would burden a single audio block.
    const int32_t d = boxDecimation;
    const int32_t m = (to - from) / d;
    const int64_t first = age - from;
    // At the usual rates a plain copy, and the same values the averaging
    // gives for d = 1 (a negative zero becomes a positive one).
    if (d == 1)
    {
        mid.copyOldestFirst (static_cast<int32_t> (first), m, frame.data());
        for (int32_t k = 0; k < m; ++k)
            frame[static_cast<size_t> (k)] += 0.0f;
    }
    else
        for (int32_t k = 0; k < m; ++k)
        {
            float sum = 0.0f;
            for (int32_t j = 0; j < d; ++j)
                sum += mid.read (static_cast<int32_t> (first - (k * d + j)));
            frame[static_cast<size_t> (k)] = sum / static_cast<float> (d);
        }
    return m;
}

void HitAnalysis::describeBox (OnsetRecord& r, int64_t now)
{
    const int64_t age = now - r.time;
    const auto n = static_cast<int32_t> (std::min<int64_t> (age, static_cast<int64_t> (frame.size())));
    const int32_t m = copyFrame (age, 0, n);
    const float frameRate = rate / static_cast<float> (boxDecimation);
    feed (r, now);
    BoxFeatures f;
    PitchSearch* ahead = r.sums.pitchFrame == m ? &r.sums.pitch : nullptr;
    r.box = boxDecimation == 1 && r.sums.shape.count() == m ? boxOf (r.sums.shape, frame.data(), m, frameRate, isa, &f, ahead)
                                                            : boxOf (frame.data(), m, frameRate, isa, &f);
    if (f.held && r.box != boxVoice && ! r.kick && n < lateBoxAge)
    {
        r.lateFrom = n;
        r.framePeak = f.peak;
        r.frameTail = f.tail;
        r.boxAge = lateBoxAge;
        return;
    }
    r.boxed = true;
    tellConsonants (r);
}

void HitAnalysis::tellConsonants (const OnsetRecord& r)
{
    if (r.box != boxVoice)
        return;
    for (int32_t i = 0; i < records.count; ++i)
    {
        OnsetRecord& c = records[i];
        if (! c.boxed && c.time < r.time && r.time - c.time <= vowelReach)
            c.vowelAfter = true;
    }
}

double HitAnalysis::powerBefore (int64_t age) const
{
    double sum = 0.0;
    for (int32_t k = 1; k <= searchLength; ++k)
    {
        const float x = mid.read (static_cast<int32_t> (age + k));
        sum += static_cast<double> (x) * x;
    }
    return sum / searchLength;
}

void HitAnalysis::describeLateBox (OnsetRecord& r, int64_t now)
{
    const int64_t age = now - r.time;
    // A syllable opening with a consonant whose vowel rises as an onset of
    // its own: the consonant takes the vowel's box, as a listener names the
    // syllable by its vowel.
    // A vowel boxed voice has told it so (tellConsonants), and may have
    // left since. Where that onset's own box still waits for what follows
    // it, so does this one.
    if (r.vowelAfter)
    {
        r.box = boxVoice;
        r.boxed = true;
        tellConsonants (r);
        return;
    }
    for (int32_t i = 0; i < records.count; ++i)
    {
        const OnsetRecord& o = records[i];
        if (o.time <= r.time || o.time - r.time > vowelReach || o.dropped)
            continue;
        if (! o.boxed && o.decided)
        {
            r.boxAge = std::max<int32_t> (r.boxAge, static_cast<int32_t> (o.time - r.time) + o.boxAge);
            return;
        }
    }
    // What followed the frame, up to the next onset: the vowel belongs to
    // the hit, another hit does not.
    int64_t next = r.nextOnset > r.time ? r.nextOnset - r.time : age;
    for (int32_t i = 0; i < records.count; ++i)
        if (records[i].time > r.time)
            next = std::min (next, records[i].time - r.time);
    const int64_t end = std::min ({ age, static_cast<int64_t> (bodyAge), next });
    const float frameRate = rate / static_cast<float> (boxDecimation);
    if (end > r.lateFrom)
    {
        const int32_t m = copyFrame (age, r.lateFrom, static_cast<int32_t> (end));
        // A long fricative ("s", "f") that still hisses as loud as at its
        // frame's end may have its vowel rise under it later, without an
        // onset of its own: it is read on to the next onset, where a struck
        // hat has long decayed.
        const bool hisses = r.box == boxTick
                            && std::any_of (frame.data(), frame.data() + m, [&r] (float x) { return std::abs (x) >= r.frameTail; });
        if (growsIntoVoice (frame.data(), m, r.frameTail, frameRate, isa, reversed.data()))
            r.box = boxVoice;
        else if ((r.box == boxTick || r.box == boxNoise) && bodyTone.holds (frame.data(), m, r.framePeak, powerBefore (age)))
            r.box = boxTone;
        const int64_t longEnd = std::min ({ age, next, r.lateFrom + static_cast<int64_t> (frame.size()) * boxDecimation });
        if (hisses && r.box == boxTick && longEnd > end)
        {
            const int32_t k = copyFrame (age, r.lateFrom, static_cast<int32_t> (longEnd));
            if (growsIntoVoice (frame.data(), k, r.frameTail, frameRate, isa, reversed.data()))
                r.box = boxVoice;
        }
    }
    r.boxed = true;
    tellConsonants (r);
}
} // namespace drv
