/*
 * Derives a loop's bar count and three sound traits from its samples. analyseLoop mixes the
 * channels to mono and detects onsets. It then takes the bar count from a tempo written in the
 * name, when tempoFromName finds one, or otherwise from the hits through barsFromHits, which falls
 * back to barsFromLengthAlone when no tempo can be estimated. Brightness and low-end share come
 * from spectralShares; density is the onset count per sixteenth of the chosen bar count.
 */
#include "feed/LoopAnalysis.h"

#include "dsp/Svf.h"
#include "groove/OnsetAnalysis.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace drv
{
namespace
{
constexpr double minNameBpm = 40.0, maxNameBpm = 300.0;
constexpr double minDanceBpm = 85.0, maxDanceBpm = 180.0, typicalBpm = 124.0;
constexpr float brightHz = 2000.0f;
constexpr float lowHz = 140.0f;

bool isPowerOfTwo (int32_t n)
{
    // Clearing the lowest set bit leaves zero only when a single bit is set: 8 & 7 = 0, but 12 &
    // 11 = 8.
    return n > 0 && (n & (n - 1)) == 0;
}

// RMS shares of the energy above brightHz and below lowHz.
std::array<float, 2> spectralShares (const std::vector<float>& mono, double sampleRate)
{
    const auto rate = (float) sampleRate;
    Svf bright;
    // Cutoffs are capped at 0.45 of the sample rate, which keeps them below half the rate: at 4000
    // Hz the brightness split falls at 1800 Hz.
    bright.setCoefficients (std::min (brightHz, 0.45f * rate), butterworthK, rate);
    Svf low1;
    low1.setCoefficients (std::min (lowHz, 0.45f * rate), butterworthK, rate);
    // The copy adds a second stage with the same coefficients, and the two low-passes run in
    // series.
    Svf low2 = low1;
    double total = 0.0, high = 0.0, lowEnergy = 0.0;
    for (float x : mono)
    {
        const float h = bright.highPass (x);
        const float l = low2.lowPass (low1.lowPass (x));
        total += (double) x * x;
        high += (double) h * h;
        lowEnergy += (double) l * l;
    }
    if (! (total > 0.0))
        return { 0.0f, 0.0f };
    // The square root of an energy ratio is an RMS ratio: a quarter of the energy above 2 kHz
    // gives 0.5. Each share is capped at 1.
    return { (float) std::min (1.0, std::sqrt (high / total)), (float) std::min (1.0, std::sqrt (lowEnergy / total)) };
}

// Hits on quarter notes fit the sixteenth grid of 5/4 the tempo just as well,
// so the estimate alone may call a 4-bar loop 5 bars. Loops nearly always span
// a power-of-two number of bars: such a reading wins when the hits sit on its
// grid about as well as on the estimated one.
int32_t barsFromHits (const std::vector<Onset>& onsets, double seconds)
{
    const LoopTempo tempo = estimateLoopTempo (onsets, seconds, minDanceBpm, maxDanceBpm);
    if (! (tempo.bpm > 0.0) || tempo.bars <= 0)
        return barsFromLengthAlone (seconds);
    if (isPowerOfTwo (tempo.bars))
        return tempo.bars;
    int32_t best = tempo.bars;
    // A power-of-two reading needs only 90 % of the estimate's fit to replace it, and each later
    // reading must then match the best fit so far.
    double bestFit = 0.9 * tempo.fit;
    for (int32_t bars = 1; bars <= (1 << 20); bars *= 2)
    {
        // The tempo rises with the bar count, so the loop can stop at the first tempo that is too
        // fast. For an 8 s loop: 2 bars gives 60 BPM (skipped), 4 bars gives 120, and 8 bars gives
        // 240 (stop).
        const double bpm = bars * 240.0 / seconds;
        if (bpm > maxDanceBpm)
            break;
        if (bpm < minDanceBpm)
            continue;
        const double fit = fitSixteenthGrid (onsets, bpm).fit;
        // With >=, a longer power-of-two length wins when its fit equals the best so far.
        if (fit >= bestFit)
        {
            bestFit = fit;
            best = bars;
        }
    }
    return best;
}
} // namespace

double tempoFromName (const std::string& name)
{
    const std::size_t n = name.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // A number is read only from its first digit, so "2124bpm" is read as 2124, which is out
        // of range, and never as 124.
        if (! std::isdigit ((unsigned char) name[i]) || (i > 0 && std::isdigit ((unsigned char) name[i - 1])))
            continue;
        std::size_t end = i;
        while (end < n && (std::isdigit ((unsigned char) name[end]) || name[end] == '.'))
            ++end;
        std::size_t unit = end;
        while (unit < n && (name[unit] == ' ' || name[unit] == '_' || name[unit] == '-'))
            ++unit;
        if (unit + 3 > n)
            continue;
        const auto lower = [&] (std::size_t k) { return (char) std::tolower ((unsigned char) name[k]); };
        if (lower (unit) != 'b' || lower (unit + 1) != 'p' || lower (unit + 2) != 'm')
            continue;
        // strtod reads the longest valid prefix, so "98.5" gives 98.5; a value out of range lets
        // the search go on to later numbers in the name.
        const double bpm = std::strtod (name.substr (i, end - i).c_str(), nullptr);
        if (bpm >= minNameBpm && bpm <= maxNameBpm)
            return bpm;
    }
    return 0.0;
}

int32_t barsAtTempo (double seconds, double bpm)
{
    const double bars = std::round (seconds * bpm / 240.0);
    return (int32_t) std::clamp (bars, 1.0, 1.0e6);
}

int32_t barsFromLengthAlone (double seconds)
{
    int32_t best = 1;
    double bestScore = std::numeric_limits<double>::infinity();
    const int32_t most = barsAtTempo (seconds, maxDanceBpm) + 1;
    for (int32_t bars = 1; bars <= most; ++bars)
    {
        // Example for 8 s: 4 bars gives 120 BPM and a score of about 0.05; 3 bars gives 90 BPM and
        // a score of about 0.46 + 0.5 = 0.96, so 4 bars wins.
        const double bpm = bars * 240.0 / seconds;
        const bool inRange = bpm >= minDanceBpm && bpm <= maxDanceBpm;
        // Out-of-range tempi only win when nothing lies in range; within it,
        // power-of-two lengths beat odd ones, then closeness to a typical tempo.
        const double score = std::abs (std::log2 (bpm / typicalBpm)) + (inRange ? 0.0 : 10.0)
                             + (isPowerOfTwo (bars) ? 0.0 : 0.5);
        if (score < bestScore)
        {
            bestScore = score;
            best = bars;
        }
    }
    return best;
}

LoopAnalysis analyseLoop (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                          const std::string& name)
{
    LoopAnalysis result;
    const std::size_t size = std::min (left.size(), right.size());
    if (size == 0 || ! (sampleRate > 0.0))
        return result;
    const double seconds = (double) size / sampleRate;

    std::vector<float> mono (size);
    for (std::size_t i = 0; i < size; ++i)
        mono[i] = 0.5f * (left[i] + right[i]);
    const auto onsets = detectOnsets (mono.data(), (int) std::min<std::size_t> (size, (std::size_t) INT32_MAX), sampleRate);

    const double named = tempoFromName (name);
    // The stored tempo is the one the rounded bars imply: a name saying 124 BPM on a 7.9 s loop
    // gives round (4.08) = 4 bars, and 4 × 240 / 7.9 ≈ 121.5 BPM.
    result.bars = named > 0.0 ? barsAtTempo (seconds, named) : barsFromHits (onsets, seconds);
    result.bpm = result.bars * 240.0 / seconds;

    const auto shares = spectralShares (mono, sampleRate);
    const double sixteenths = result.bars * 16.0;
    // Density example: 4 bars hold 64 sixteenths, so 32 onsets give 0.5; more onsets than
    // sixteenths are capped at 1.
    result.traits = { shares[0], (float) std::min (1.0, (double) onsets.size() / sixteenths), shares[1] };
    return result;
}
} // namespace drv
