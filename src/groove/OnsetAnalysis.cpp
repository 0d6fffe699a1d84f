#include "groove/OnsetAnalysis.h"

#include <algorithm>
#include <cmath>

namespace drv
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double highPassHz = 150.0;
constexpr double riseDb = 5.0; // energy rise in one band that starts a hit
constexpr double floorDb = 50.0; // hits quieter than this below the loudest are ignored
// A rise this much stronger than its sound so far is the sound's real attack;
// what came before was only its lead-in.
constexpr double takeOverRatio = 2.0;
// The same for attacks dated each on its own: a hat's second burst a few ms
// after its first can reach twice its strength.
constexpr double attackTakeOverRatio = 3.0;
// A rise of which less than this share still stands 4 to 8 ms later is no
// struck sound: a sample's splice, the click where a sample ends.
constexpr double minLastingShare = 0.3;

struct Band
{
    std::vector<double> level; // energy per hop, then in dB
    long lookback; // hops
};

// Rectified signal smoothed with a 0.2 ms one-pole: fast enough to place an
// attack within a few samples, slow enough to bridge single zero crossings.
std::vector<float> fastEnvelope (const std::vector<float>& hp, double sampleRate)
{
    const double k = 1.0 - std::exp (-1.0 / (0.0002 * sampleRate));
    std::vector<float> env (hp.size());
    double e = 0.0;
    for (size_t i = 0; i < hp.size(); ++i)
    {
        e += k * (std::abs (hp[i]) - e);
        env[i] = static_cast<float> (e);
    }
    return env;
}

// Samples outside the buffer count as silence.
double meanSquare (const std::vector<float>& x, long from, long to)
{
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (long i = std::max (from, 0L); i < std::min (to, static_cast<long> (x.size())); ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return sum / static_cast<double> (to - from);
}

// Mean energy per 1 ms hop, over the 2 ms ending with the hop.
std::vector<double> hopEnergy (const std::vector<float>& x, long hop, long hops)
{
    std::vector<double> energy (static_cast<size_t> (hops));
    for (long h = 0; h < hops; ++h)
        energy[static_cast<size_t> (h)] = meanSquare (x, (h - 1) * hop, (h + 1) * hop);
    return energy;
}

// Exact start of the attack near a coarse detection: where the envelope last
// rises through 20 % of the way from the tail it lands on to the attack's peak.
long peakIn (const std::vector<float>& env, long from, long to)
{
    to = std::min (to, static_cast<long> (env.size()));
    long peakAt = from;
    for (long i = from; i < to; ++i)
        if (env[static_cast<size_t> (i)] > env[static_cast<size_t> (peakAt)])
            peakAt = i;
    return peakAt;
}

// The envelope's mean over the 2 ms before an attack's search starts.
double backgroundBefore (const std::vector<float>& env, long searchStart, double sampleRate)
{
    const long before = std::max (0L, searchStart - static_cast<long> (0.002 * sampleRate));
    double background = 0.0;
    for (long i = before; i < searchStart; ++i)
        background += env[static_cast<size_t> (i)];
    return searchStart > before ? background / static_cast<double> (searchStart - before) : 0.0;
}

double refineOnset (const std::vector<float>& env, long searchStart, long peakEnd, double sampleRate)
{
    const long peakAt = peakIn (env, searchStart, peakEnd);
    const double background = backgroundBefore (env, searchStart, sampleRate);
    const double peak = env[static_cast<size_t> (peakAt)];
    const double threshold = background + 0.2 * (peak - background);
    // Walk back from the peak, over dips shorter than a millisecond: a noisy
    // attack can touch the threshold before it has really started falling.
    const long bridge = std::max (1L, std::lround (0.001 * sampleRate));
    long i = peakAt;
    for (;;)
    {
        long j = i - 1;
        while (j >= searchStart && j >= i - bridge && env[static_cast<size_t> (j)] < threshold)
            --j;
        if (j < searchStart || j < i - bridge)
            break;
        i = j;
    }
    if (i == 0)
        return 0.0;
    const double lo = env[static_cast<size_t> (i - 1)];
    const double hi = env[static_cast<size_t> (i)];
    const double frac = hi > lo ? std::clamp ((threshold - lo) / (hi - lo), 0.0, 1.0) : 1.0;
    return static_cast<double> (i - 1) + frac;
}
} // namespace

std::vector<float> butterworth (const std::vector<float>& x, double hz, bool highPass, double sampleRate)
{
    const double w = 2.0 * pi * std::min (hz, 0.45 * sampleRate) / sampleRate;
    const double alpha = std::sin (w) / (2.0 * std::sqrt (0.5));
    const double a0 = 1.0 + alpha;
    const double c = std::cos (w);
    const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
    const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
    const double a1 = -2.0 * c / a0;
    const double a2 = (1.0 - alpha) / a0;

    std::vector<float> y (x.size());
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double out = b0 * x[i] + s1;
        s1 = b1 * x[i] - a1 * out + s2;
        s2 = b0 * x[i] - a2 * out;
        y[i] = static_cast<float> (out);
    }
    return y;
}

namespace
{
// A buffer's high band, its envelopes and its three bands' energy per 1 ms hop
// in dB, as both onset readings look at them.
struct BandView
{
    double sampleRate = 0.0;
    long hop = 1;
    long hops = 0;
    std::vector<float> hp, top, env, brightEnv, topEnv, lowEnv;
    Band bands[3];
    Band low; // below the high band: a kick's body, which its click starts
    double gate = 0.0, silence = 0.0;
    bool audible = false;

    BandView (const float* mono, int numSamples, double rate) : sampleRate (rate)
    {
        std::vector<float> input (mono, mono + numSamples);
        for (auto& x : input)
            x = std::isfinite (x) ? x : 0.0f;
        hp = butterworth (input, highPassHz, true, sampleRate);

        // A hat on a snare's tail stands out in the top band even where the
        // whole signal barely rises.
        hop = std::max (1L, std::lround (0.001 * sampleRate));
        hops = numSamples / hop;
        const auto aboveMid = butterworth (hp, 1000.0, true, sampleRate);
        env = fastEnvelope (hp, sampleRate);
        brightEnv = fastEnvelope (aboveMid, sampleRate);
        bands[0] = { hopEnergy (butterworth (hp, 1000.0, false, sampleRate), hop, hops), 20 };
        bands[1] = { hopEnergy (butterworth (aboveMid, 5000.0, false, sampleRate), hop, hops), 20 };
        top = butterworth (aboveMid, 5000.0, true, sampleRate);
        topEnv = fastEnvelope (top, sampleRate);
        bands[2] = { hopEnergy (top, hop, hops), 8 };
        const auto below = butterworth (input, highPassHz, false, sampleRate);
        low = { hopEnergy (below, hop, hops), 20 };
        lowEnv = fastEnvelope (below, sampleRate);
        double loudest = 0.0;
        for (const auto& band : bands)
            for (const double e : band.level)
                loudest = std::max (loudest, e);
        audible = loudest > 0.0;
        if (! audible)
            return;
        const double floorEnergy = loudest * 1.0e-6;
        for (auto* band : { &bands[0], &bands[1], &bands[2], &low })
            for (auto& e : band->level)
                e = 10.0 * std::log10 (e + floorEnergy);
        gate = 10.0 * std::log10 (loudest) - floorDb;
        silence = 10.0 * std::log10 (floorEnergy);
    }

    // How far a band's energy at hop h rises above everything of its last
    // few ms (the bands below 5 kHz look back 20 ms, longer than the period of
    // a bass note or a voice, so a pitched sound's pulses never count; hats
    // live above), the most of the three bands; -inf below the gate.
    double riseAt (long h) const
    {
        double most = -1.0e300;
        for (const auto& band : bands)
            if (band.level[static_cast<size_t> (h)] >= gate)
                most = std::max (most, band.level[static_cast<size_t> (h)] - recentOf (band, h));
        return most;
    }

    // The loudest a band was over its last `lookback` hops, up to 3 hops before h.
    double recentOf (const Band& band, long h, long lookback) const
    {
        double recent = silence;
        for (long k = std::max (0L, h - lookback); k <= h - 3; ++k)
            recent = std::max (recent, band.level[static_cast<size_t> (k)]);
        return recent;
    }
    double recentOf (const Band& band, long h) const { return recentOf (band, h, band.lookback); }

    // The most a band rises over the 3 hops from h.
    double bandRise (const Band& band, long h, long lookback) const
    {
        double peak = silence;
        for (long k = h; k < std::min (h + 3, hops); ++k)
            peak = std::max (peak, band.level[static_cast<size_t> (k)]);
        return peak >= gate ? peak - recentOf (band, h, lookback) : 0.0;
    }
    double bandRise (const Band& band, long h) const { return bandRise (band, h, band.lookback); }

    // The share of the rise that starts at hop h still standing 4 to 8 ms
    // later (below 150 Hz, after the band's peak), the most of the bands
    // that rise at least half as far as the band that rises most: a struck
    // sound rings on, above 150 Hz or in the body its click starts, while a
    // sample's splice, a glitch or a click with a thump of a few ms below
    // falls back at once to where it came from.
    double lastingShare (long h) const
    {
        double rise[4] {}, share[4] {};
        double most = 0.0;
        int b = 0;
        for (const auto* band : { &bands[0], &bands[1], &bands[2], &low })
        {
            // Below 150 Hz a sound takes a cycle or so to build up: what
            // still stands there is counted from where the band peaks.
            long from = h;
            if (band == &low)
                for (long k = h + 1; k < std::min (h + 3, hops); ++k)
                    if (low.level[static_cast<size_t> (k)] > low.level[static_cast<size_t> (from)])
                        from = k;
            double energy = 0.0;
            int n = 0;
            for (long k = from + 4; k < std::min (from + 8, hops); ++k, ++n)
                energy += std::pow (10.0, 0.1 * band->level[static_cast<size_t> (k)]);
            rise[b] = bandRise (*band, h);
            share[b] = n > 0 && rise[b] > 0.0 ? (10.0 * std::log10 (energy / n) - recentOf (*band, h)) / rise[b] : 1.0;
            most = std::max (most, rise[b]);
            ++b;
        }
        double lasting = 0.0;
        for (b = 0; b < 4; ++b)
            if (rise[b] > 0.0 && rise[b] >= 0.5 * most)
                lasting = std::max (lasting, share[b]);
        return most > 0.0 ? lasting : 1.0;
    }

    // Where the attack that rises at hop h is searched: from 5 hops before it,
    // no earlier than `earliest` (samples), to 5 ms after it.
    long searchStartOf (long h, long earliest) const { return std::max ({ 0L, (h - 5) * hop, earliest }); }
    long peakEndOf (long h) const { return (h + 1) * hop + std::lround (0.005 * sampleRate); }

    // The rise at hop h lies above 5 kHz: the bands below rise less than a
    // quarter as far over the same few ms.
    bool topOnly (long h) const
    {
        const long lookback = bands[2].lookback;
        const double rise = bandRise (bands[2], h);
        return rise > 0.0
               && 4.0 * std::max (bandRise (bands[0], h, lookback), bandRise (bands[1], h, lookback)) < rise;
    }

    // Timed above 1 kHz where the hit has a bright attack: there a kick's
    // ripple cannot pull the start earlier. A hit that rises above 5 kHz
    // only (a hat over a chord or a voice) is timed there: the beating of
    // the notes below would pull its start earlier.
    const std::vector<float>& timingFor (long h, long searchStart, long peakEnd) const
    {
        if (topOnly (h))
            return topEnv;
        return brightEnv[static_cast<size_t> (peakIn (brightEnv, searchStart, peakEnd))]
                       >= 0.25f * env[static_cast<size_t> (peakIn (env, searchStart, peakEnd))]
                   ? brightEnv
                   : env;
    }

    // The start of the attack that rises at hop h, in samples: where its
    // envelope passes a fifth of the way up.
    double attackStart (long h, long earliest) const
    {
        const long searchStart = searchStartOf (h, earliest);
        const long peakEnd = peakEndOf (h);
        return refineOnset (timingFor (h, searchStart, peakEnd), searchStart, peakEnd, sampleRate);
    }

    // A sound that swells in over a few ms (a room kick's click, a bass
    // note's body) starts before it is a fifth of the way up: at the steepest
    // rise of its log envelope over 0.5 ms, where that lies before t. Only
    // where the envelope has left its background by a tenth of the rise, so
    // the noise before the attack does not count.
    double steepestStart (long h, long earliest, double t) const
    {
        const long searchStart = searchStartOf (h, earliest);
        const auto& timing = timingFor (h, searchStart, peakEndOf (h));
        const long peakAt = peakIn (timing, searchStart, peakEndOf (h));
        const long span = std::max (1L, std::lround (0.0005 * sampleRate));
        const double background = backgroundBefore (timing, searchStart, sampleRate);
        const double floor = background + 0.1 * (timing[static_cast<size_t> (peakAt)] - background);
        const auto logOf = [&timing] (long i) { return std::log (timing[static_cast<size_t> (i)] + 1.0e-9); };
        double steepest = -1.0e300;
        long at = -1;
        for (long i = searchStart; i + span <= peakAt; ++i)
        {
            if (timing[static_cast<size_t> (i + span)] < floor)
                continue;
            const double slope = logOf (i + span) - logOf (i);
            if (slope > steepest)
            {
                steepest = slope;
                at = i;
            }
        }
        return at >= 0 && static_cast<double> (at) < t ? static_cast<double> (at) : t;
    }

    // A sound mostly below 150 Hz (a bass note) may swell in there for
    // several ms before its attack above rises: it is struck where its body
    // starts. That is where the band below rises 10 dB out of what sounded
    // before it, within the 20 ms before the attack, when it sounds on from
    // there and is loudest only from the attack on (a kick's body under a
    // later snare or hat is not one). Returns t (samples) where no such
    // start leads it by 2 ms or more.
    double bodyStart (double t) const
    {
        constexpr double bodyRiseDb = 10.0;
        const long at = static_cast<long> (t) / hop;
        const auto level = [this] (long k) { return low.level[static_cast<size_t> (k)]; };
        const auto energyFrom = [this] (const Band& band, long from)
        {
            double sum = 0.0;
            for (long k = from; k < std::min (from + 10, hops); ++k)
                sum += std::pow (10.0, 0.1 * band.level[static_cast<size_t> (k)]);
            return sum;
        };
        if (at + 3 >= hops
            || energyFrom (low, at) < energyFrom (bands[0], at) + energyFrom (bands[1], at) + energyFrom (bands[2], at))
            return t;
        double atAttack = silence;
        for (long k = at; k < at + 4; ++k)
            atAttack = std::max (atAttack, level (k));
        for (long k = std::max (3L, at - 20); k < at - 1; ++k)
        {
            const double before = recentOf (low, k);
            if (level (k) < gate || level (k) < before + bodyRiseDb)
                continue;
            bool soundsOn = true;
            for (long j = k; j < at && soundsOn; ++j)
                soundsOn = level (j) >= before + 0.5 * bodyRiseDb && level (j) <= atAttack;
            if (! soundsOn)
                continue;
            const double start = refineOnset (lowEnv, (k - 2) * hop, (k + 1) * hop, sampleRate);
            return start <= t - 2.0 * static_cast<double> (hop) ? start : t;
        }
        return t;
    }

    // RMS of the hit's first 10 ms above the 5 ms tail it lands on, above
    // 150 Hz or, where it stands out more there, above 5 kHz: a hat may
    // land where a snare's tail or a chord below fades.
    double strengthAt (double t) const
    {
        const auto above = [this, t] (const std::vector<float>& x)
        {
            const long start = static_cast<long> (std::ceil (t));
            const double body = meanSquare (x, start, start + std::lround (0.010 * sampleRate));
            const double tail = meanSquare (x, start - std::lround (0.005 * sampleRate), start);
            return std::sqrt (std::max (0.0, body - tail));
        };
        return std::max (above (hp), above (top));
    }
};
} // namespace

namespace
{
std::vector<Onset> onsetsOf (const BandView& view)
{
    std::vector<Onset> onsets;
    if (! view.audible)
        return onsets;
    const double sampleRate = view.sampleRate;

    const double sameSound = sameSoundSeconds * sampleRate;
    double lastRise = -1.0e9;
    double soundStrength = 0.0; // strongest rise of the sound the last onset started
    bool inRise = false;

    for (long h = 0; h < view.hops; ++h)
    {
        if (! (view.riseAt (h) >= riseDb))
        {
            inRise = false;
            continue;
        }
        if (inRise)
            continue;
        inRise = true;
        if (view.lastingShare (h) < minLastingShare)
            continue;

        const auto earliest = static_cast<long> (lastRise + 0.3 * sameSound);
        // A rise in the file's last moments, while the sound before it still
        // counts as one, can leave nothing of the signal to search.
        if (view.searchStartOf (h, earliest) >= static_cast<long> (view.env.size()))
            continue;
        const double t = view.attackStart (h, earliest);
        const double strength = view.strengthAt (t);
        if (! (strength > 0.0))
            continue;

        const bool continuesSound = t - lastRise < sameSound;
        lastRise = t;
        if (continuesSound)
        {
            if (strength < takeOverRatio * soundStrength)
            {
                soundStrength = std::max (soundStrength, strength);
                continue;
            }
            onsets.pop_back();
        }
        soundStrength = strength;
        onsets.push_back ({ t / sampleRate, static_cast<float> (strength) });
    }
    return onsets;
}

std::vector<Onset> attacksOf (const BandView& view, double minRiseDb)
{
    std::vector<Onset> attacks;
    if (! view.audible)
        return attacks;
    const double sampleRate = view.sampleRate;

    const long apart = std::lround (0.002 * sampleRate);
    double last = -1.0e9;
    double soundStart = -1.0e9, soundStrength = 0.0;
    for (long h = 0; h < view.hops;)
    {
        double most = view.riseAt (h);
        if (! (most >= minRiseDb))
        {
            ++h;
            continue;
        }
        long end = h + 1;
        for (double rise = 0.0; end < view.hops && (rise = view.riseAt (end)) >= minRiseDb; ++end)
            most = std::max (most, rise);
        if (view.lastingShare (h) < minLastingShare)
        {
            h = end;
            continue;
        }

        const long earliest = static_cast<long> (last) + apart;
        if (view.searchStartOf (h, earliest) < static_cast<long> (view.env.size()))
        {
            const double struck = view.steepestStart (h, earliest, view.attackStart (h, earliest));
            const double strength = view.strengthAt (struck);
            const double t = view.bodyStart (struck);
            if (strength > 0.0)
            {
                const Onset attack { t / sampleRate, static_cast<float> (strength), static_cast<float> (most) };
                if (! attacks.empty() && attack.seconds - soundStart < sameSoundSeconds)
                {
                    if (strength >= attackTakeOverRatio * soundStrength)
                    {
                        attacks.back() = attack;
                        soundStart = attack.seconds;
                    }
                    soundStrength = std::max (soundStrength, strength);
                }
                else
                {
                    attacks.push_back (attack);
                    soundStart = attack.seconds;
                    soundStrength = strength;
                }
                last = struck;
            }
        }
        h = end;
    }
    return attacks;
}
} // namespace

std::vector<Onset> detectOnsets (const float* mono, int numSamples, double sampleRate)
{
    if (mono == nullptr || numSamples <= 0 || ! (sampleRate > 0.0))
        return {};
    return onsetsOf (BandView (mono, numSamples, sampleRate));
}

OnsetsAndAttacks detectOnsetsAndAttacks (const float* mono, int numSamples, double sampleRate, double minRiseDb)
{
    if (mono == nullptr || numSamples <= 0 || ! (sampleRate > 0.0))
        return {};
    const BandView view (mono, numSamples, sampleRate);
    return { onsetsOf (view), attacksOf (view, minRiseDb) };
}

GridFit fitSixteenthGrid (const std::vector<Onset>& onsets, double bpm)
{
    GridFit result;
    if (onsets.empty() || ! (bpm > 0.0))
        return result;
    const double sixteenth = 15.0 / bpm;
    double re = 0.0, im = 0.0, total = 0.0;
    for (const auto& o : onsets)
    {
        const double angle = 2.0 * pi * o.seconds / sixteenth;
        re += o.strength * std::cos (angle);
        im += o.strength * std::sin (angle);
        total += o.strength;
    }
    if (! (total > 0.0))
        return result;
    result.fit = std::sqrt (re * re + im * im) / total;
    result.phaseSeconds = std::atan2 (im, re) / (2.0 * pi) * sixteenth;
    if (result.phaseSeconds >= 0.5 * sixteenth)
        result.phaseSeconds -= sixteenth;
    return result;
}

long long swungSixteenth (double position, double swing)
{
    const double eighth = std::floor (position / 2.0);
    const double within = position - 2.0 * eighth; // 0 … 2
    const auto even = static_cast<long long> (eighth) * 2;
    const double toOdd = std::abs (within - (1.0 + swing));
    if (within < toOdd)
        return even;
    return 2.0 - within < toOdd ? even + 2 : even + 1;
}

namespace
{
struct SwungPlacement
{
    double fit = 0.0;
    double evenWeight = 0.0;
    // Resultants of the even and the odd sixteenths' deviations.
    double evenRe = 0.0, evenIm = 0.0, oddRe = 0.0, oddIm = 0.0;
};

SwungPlacement placeSwung (const std::vector<Onset>& onsets, double sixteenth, double phase, double swing)
{
    SwungPlacement p;
    for (const auto& o : onsets)
    {
        const double position = o.seconds / sixteenth - phase;
        const auto k = swungSixteenth (position, swing);
        const bool odd = (k & 1) != 0;
        const double angle = 2.0 * pi * (position - static_cast<double> (k) - (odd ? swing : 0.0));
        (odd ? p.oddRe : p.evenRe) += o.strength * std::cos (angle);
        (odd ? p.oddIm : p.evenIm) += o.strength * std::sin (angle);
        p.fit += o.strength * std::cos (angle);
        if (! odd)
            p.evenWeight += o.strength;
    }
    return p;
}
} // namespace

SwungGridFit fitSwungGrid (const std::vector<Onset>& onsets, double bpm)
{
    SwungGridFit result;
    double total = 0.0;
    for (const auto& o : onsets)
        total += o.strength;
    if (onsets.empty() || ! (bpm > 0.0) || ! (total > 0.0))
        return result;
    const double sixteenth = 15.0 / bpm;

    // Coarse search over where the even sixteenths lie and how late the odd
    // ones sit, then each group's mean deviation moves its sixteenths onto it.
    constexpr int phases = 32, swings = 11;
    double bestPhase = 0.0, bestSwing = 0.0, best = -1.0e300;
    for (int a = 0; a < phases; ++a)
        for (int b = 0; b < swings; ++b)
        {
            const double phase = 2.0 * a / phases;
            const double swing = 0.5 * b / (swings - 1);
            const double fit = placeSwung (onsets, sixteenth, phase, swing).fit;
            if (fit > best)
            {
                best = fit;
                bestPhase = phase;
                bestSwing = swing;
            }
        }
    const auto coarse = placeSwung (onsets, sixteenth, bestPhase, bestSwing);
    const double evenShift = std::atan2 (coarse.evenIm, coarse.evenRe) / (2.0 * pi);
    const double oddShift = coarse.oddRe == 0.0 && coarse.oddIm == 0.0
                                ? evenShift
                                : std::atan2 (coarse.oddIm, coarse.oddRe) / (2.0 * pi);
    const double phase = bestPhase + evenShift;
    const double swing = std::clamp (bestSwing + oddShift - evenShift, 0.0, 0.5);
    const auto fine = placeSwung (onsets, sixteenth, phase, swing);

    result.fit = std::max (0.0, std::max (fine.fit, coarse.fit) / total);
    const bool refined = fine.fit >= coarse.fit;
    result.swing = refined ? swing : bestSwing;
    result.phaseSeconds = (refined ? phase : bestPhase) * sixteenth;
    result.phaseSeconds -= 2.0 * sixteenth * std::floor (result.phaseSeconds / (2.0 * sixteenth) + 0.5);
    result.evenShare = (refined ? fine : coarse).evenWeight / total;
    return result;
}

namespace
{
// How well hits sit on a grid, raised when they sit on its even sixteenths,
// the eighths: straight eighths are not dotted eighths at 1.5 times the
// tempo, and a swung grid that holds the beats on its odd sixteenths has
// taken the off-beats for its beats.
double placementScore (double fit, double evenShare)
{
    return fit * (0.8 + 0.2 * evenShare);
}
} // namespace

namespace
{
// The swung grid at half the tempo: its sixteenths are the eighths, its odd
// ones the off-beats. `sixteenths` is fitSwungGrid at the tempo.
SwungGridFit eighthsAgainst (const std::vector<Onset>& onsets, double bpm, const SwungGridFit& sixteenths)
{
    auto eighths = fitSwungGrid (onsets, 0.5 * bpm);
    if (! (placementScore (eighths.fit, eighths.evenShare)
           > placementScore (sixteenths.fit, sixteenths.evenShare) + 0.02))
        return {};
    eighths.swing *= 2.0;
    return eighths;
}
} // namespace

SwungGridFit fitSwungEighths (const std::vector<Onset>& onsets, double bpm)
{
    return eighthsAgainst (onsets, bpm, fitSwungGrid (onsets, bpm));
}

namespace
{
// Strength share of the hits on even sixteenths of a straight grid.
double evenShare (const std::vector<Onset>& onsets, double bpm, double phaseSeconds)
{
    const double sixteenth = 15.0 / bpm;
    double even = 0.0, total = 0.0;
    for (const auto& o : onsets)
    {
        if ((std::llround ((o.seconds - phaseSeconds) / sixteenth) & 1) == 0)
            even += o.strength;
        total += o.strength;
    }
    return total > 0.0 ? even / total : 0.0;
}

// The placement's score, raised very slightly for tempi near the middle of the
// range, which only decides near ties.
double tempoScore (double fit, double even, double bpm)
{
    const double middle = 1.0 - 0.04 * std::abs (std::log2 (bpm / 125.0));
    return placementScore (fit, even) * middle;
}

double straightScore (const std::vector<Onset>& onsets, double bpm)
{
    const auto grid = fitSixteenthGrid (onsets, bpm);
    return tempoScore (grid.fit, evenShare (onsets, bpm, grid.phaseSeconds), bpm);
}

// Swung eighths are read only at tempi whose half lies below the range: above,
// the same grid is a swung sixteenth grid at the half tempo, which is scored
// at its own tempo.
bool eighthsApply (double bpm, double minBpm)
{
    return 0.5 * bpm < minBpm;
}

// The better reading at a tempo: on a swung sixteenth grid or as swung eighths.
double readingScore (const std::vector<Onset>& onsets, double bpm, double minBpm)
{
    const auto sixteenths = fitSwungGrid (onsets, bpm);
    const auto eighths = eighthsApply (bpm, minBpm) ? eighthsAgainst (onsets, bpm, sixteenths) : SwungGridFit {};
    const auto& reading = eighths.fit > 0.0 ? eighths : sixteenths;
    return tempoScore (reading.fit, reading.evenShare, bpm);
}

// Strength share of the hits within a quarter sixteenth of the beats, the
// beats being whichever of the four sixteenths from phaseSeconds holds most.
double beatShare (const std::vector<Onset>& onsets, double bpm, double phaseSeconds)
{
    const double sixteenth = 15.0 / bpm;
    double on[4] {}, total = 0.0;
    for (const auto& o : onsets)
    {
        const double position = (o.seconds - phaseSeconds) / sixteenth;
        const auto k = std::llround (position);
        if (std::abs (position - static_cast<double> (k)) < 0.25)
            on[((k % 4) + 4) % 4] += o.strength;
        total += o.strength;
    }
    return total > 0.0 ? *std::max_element (on, on + 4) / total : 0.0;
}

// How much of the loop comes back one period later: the strength of the hits
// that find a hit within `tolerance` there, over all hits that could have, the
// unpartnered ones on both sides counted against it.
double repetition (const std::vector<Onset>& onsets, double period, double duration, double tolerance)
{
    const auto partner = [&] (double seconds)
    {
        const auto from = std::lower_bound (onsets.begin(), onsets.end(), seconds - tolerance,
                                            [] (const Onset& o, double t) { return o.seconds < t; });
        float strongest = 0.0f;
        for (auto it = from; it != onsets.end() && it->seconds <= seconds + tolerance; ++it)
            strongest = std::max (strongest, it->strength);
        return static_cast<double> (strongest);
    };
    double same = 0.0, all = 0.0;
    for (const auto& o : onsets)
    {
        if (o.seconds + period < duration - tolerance)
        {
            const double later = partner (o.seconds + period);
            same += std::min (static_cast<double> (o.strength), later);
            all += std::max (static_cast<double> (o.strength), later);
        }
        if (o.seconds - period >= -tolerance && ! (partner (o.seconds - period) > 0.0))
            all += o.strength;
    }
    return all > 0.0 ? same / all : 0.0;
}

// Music repeats after whole beats of its own tempo: the best repetition after
// one, two or four beats that the loop holds twice over.
double beatRepetition (const std::vector<Onset>& onsets, double bpm, double duration, double tolerance)
{
    double best = 0.0;
    for (const double beats : { 1.0, 2.0, 4.0 })
        if (2.0 * beats * 60.0 / bpm <= duration)
            best = std::max (best, repetition (onsets, beats * 60.0 / bpm, duration, tolerance));
    return best;
}

// 1 when the loop lasts a whole number of beats at the tempo, falling to 0 a
// tenth of a beat away: a loop file is usually cut on a beat, a fragment may not be.
double wholeBeats (double duration, double bpm)
{
    const double beats = duration * bpm / 60.0;
    return std::max (0.0, 1.0 - std::abs (beats - std::round (beats)) / 0.1);
}

// Loops are cut to 1, 2, 4 or 8 bars far more often than to 3 or 5.
double barCountWeight (int bars)
{
    return (bars & (bars - 1)) == 0 ? 1.0 : 0.9;
}

struct Best
{
    double bpm = 0.0;
    double score = -1.0;
    void offer (double candidate, double candidateScore)
    {
        if (candidateScore > score)
        {
            score = candidateScore;
            bpm = candidate;
        }
    }
};
} // namespace

LoopTempo estimateLoopTempo (const std::vector<Onset>& onsets, double durationSeconds,
                             double minBpm, double maxBpm)
{
    LoopTempo result;
    if (onsets.size() < 2 || ! (durationSeconds > 0.0) || ! (minBpm > 0.0) || ! (maxBpm > minBpm))
        return result;

    // Neighbouring candidates differ by a tenth of a sixteenth over the loop.
    const double sixteenths = std::max (1.0, durationSeconds * maxBpm / 15.0);
    const double ratio = 1.0 + 0.1 / sixteenths;
    Best straight;
    for (double bpm = minBpm; bpm <= maxBpm; bpm *= ratio)
        straight.offer (bpm, straightScore (onsets, bpm));
    const double coarse = straight.bpm;
    for (int k = -10; k <= 10; ++k)
        straight.offer (coarse * std::pow (ratio, k / 10.0), straightScore (onsets, coarse * std::pow (ratio, k / 10.0)));

    // On a straight grid a triplet swing is straight eighths at 1.5 times the
    // tempo: the best straight tempo and the tempi 1.5 times from it are scored
    // again, each with the swing that suits it.
    Best free;
    for (const double factor : { 1.0, 2.0 / 3.0, 1.5 })
        if (straight.bpm * factor >= minBpm && straight.bpm * factor <= maxBpm)
            free.offer (straight.bpm * factor, readingScore (onsets, straight.bpm * factor, minBpm));

    // Swung eighths at two thirds of the straight tempo fit as well as straight
    // eighths at it. Music leans on its beats, where the straight reading
    // splits the hits between two of its sixteenths; it repeats after whole
    // beats, where the straight reading's beats are two thirds of one; and its
    // file is likely cut on a beat. Short fragments hold too few beats for any
    // one of these to decide, so they are weighed together.
    const double slower = 2.0 / 3.0 * straight.bpm;
    if (eighthsApply (slower, minBpm) && slower >= minBpm)
    {
        const auto eighths = fitSwungEighths (onsets, slower);
        const auto grid = fitSixteenthGrid (onsets, straight.bpm);
        const double tolerance = 0.15 * 15.0 / straight.bpm;
        const auto evidence = [&] (double bpm, double phaseSeconds)
        {
            return beatShare (onsets, bpm, phaseSeconds) + beatRepetition (onsets, bpm, durationSeconds, tolerance)
                   + 0.25 * wholeBeats (durationSeconds, bpm);
        };
        if (eighths.fit > 0.0 && eighths.fit >= 0.95 * grid.fit
            && evidence (slower, eighths.phaseSeconds) > evidence (straight.bpm, grid.phaseSeconds) + 0.1)
            free = { slower, std::max (free.score, readingScore (onsets, slower, minBpm)) };
    }

    Best whole;
    for (int bars = 1; 240.0 * bars / durationSeconds <= maxBpm; ++bars)
        if (240.0 * bars / durationSeconds >= minBpm)
            whole.offer (240.0 * bars / durationSeconds,
                         readingScore (onsets, 240.0 * bars / durationSeconds, minBpm) * barCountWeight (bars));

    result.wholeBars = whole.bpm > 0.0 && whole.score >= 0.9 * free.score;
    result.bpm = result.wholeBars ? whole.bpm : free.bpm;

    // A grid whose odd sixteenths stay empty is twice as fine as the music.
    const auto grid = fitSwungGrid (onsets, result.bpm);
    if (result.bpm / 2.0 >= minBpm && grid.evenShare > 0.95
        && fitSwungGrid (onsets, result.bpm / 2.0).fit >= 0.9 * grid.fit)
        result.bpm /= 2.0;

    const double bars = durationSeconds * result.bpm / 240.0;
    result.bars = std::max (1, static_cast<int> (std::lround (bars)));
    result.wholeBars = result.wholeBars && std::abs (bars - std::round (bars)) < 1.0e-6;
    const auto eighths = eighthsApply (result.bpm, minBpm) ? fitSwungEighths (onsets, result.bpm) : SwungGridFit {};
    result.fit = eighths.fit > 0.0 ? eighths.fit : fitSwungGrid (onsets, result.bpm).fit;
    result.offBeat = eighths.fit > 0.0 ? 2.0 + eighths.swing : 0.0;
    return result;
}
} // namespace drv
