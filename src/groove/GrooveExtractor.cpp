#include "groove/GrooveExtractor.h"

#include "groove/OnsetAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace drv
{
namespace
{
constexpr double minFit = 0.5; // below this the hits do not sit on any sixteenth grid
constexpr double ghostLevel = 0.45;
// Attacks the grid reading chooses from rise this far above what sounded just
// before them; a step's hit rising this much less than its clearest in another
// bar is buried.
constexpr double attackRiseDb = 4.0;
constexpr float buriedDb = 12.0f;
// A hit out of silence rises further than any in a groove: rising this far is clear.
constexpr float clearDb = 24.0f;

struct Grid
{
    double sixteenth = 0.0; // seconds
    double phase = 0.0; // seconds of sixteenth 0, the loop's first downbeat
    double swing = 0.0; // how late the odd sixteenths sit, in sixteenths
    double offBeat = 0.0; // read as swung eighths: the off-beat eighth's place in the beat
};

struct GridHit
{
    long long sixteenth = 0; // index from the loop's first downbeat
    double deviation = 0.0; // from that sixteenth, in sixteenths
    float strength = 0.0f;
    float riseDb = 0.0f;
    int step() const { return static_cast<int> (((sixteenth % 16) + 16) % 16); }
};

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<long> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    return 0.5 * (*middle + *std::max_element (values.begin(), middle));
}

// The sixteenth a position belongs to. Read as swung eighths, every hit near
// the off-beat eighth's place counts on the sixteenth nearest that place, so
// the off-beats of all bars land on one step even where the swing lies
// halfway between two sixteenths; any other hit on its nearest sixteenth.
long long sixteenthOf (double position, const Grid& grid)
{
    if (! (grid.offBeat > 0.0))
        return swungSixteenth (position, grid.swing);
    const double beat = std::floor (position / 4.0);
    if (std::abs (position - 4.0 * beat - grid.offBeat) < 0.35)
        return static_cast<long long> (beat) * 4 + std::llround (grid.offBeat);
    return std::llround (position);
}

// Each hit on the sixteenth it belongs to. Two hits of one bar on the same
// sixteenth are one note and its ring, or a swung note and a straight one:
// the one nearer where the bars holding a single hit there play the step
// counts, or failing those the stronger.
std::vector<GridHit> place (const std::vector<Onset>& onsets, const Grid& grid)
{
    std::vector<GridHit> all;
    all.reserve (onsets.size());
    for (const auto& o : onsets)
    {
        const double position = (o.seconds - grid.phase) / grid.sixteenth;
        const auto index = sixteenthOf (position, grid);
        all.push_back ({ index, position - static_cast<double> (index), o.strength, o.riseDb });
    }
    std::vector<double> alone[16];
    for (size_t i = 0; i < all.size(); ++i)
        if ((i == 0 || all[i - 1].sixteenth != all[i].sixteenth)
            && (i + 1 == all.size() || all[i + 1].sixteenth != all[i].sixteenth))
            alone[all[i].step()].push_back (all[i].deviation);
    double played[16];
    for (int s = 0; s < 16; ++s)
        played[s] = median (alone[s]);

    std::vector<GridHit> hits;
    hits.reserve (all.size());
    for (const auto& hit : all)
    {
        if (! hits.empty() && hits.back().sixteenth == hit.sixteenth)
        {
            const double there = played[hit.step()];
            const bool nearer = ! alone[hit.step()].empty()
                                    ? std::abs (hit.deviation - there) < std::abs (hits.back().deviation - there)
                                    : hit.strength > hits.back().strength;
            if (nearer)
                hits.back() = hit;
            continue;
        }
        hits.push_back (hit);
    }
    return hits;
}

// The hits the grid is anchored to: those on the beats, or failing that on the
// eighths, or failing that all.
std::vector<GridHit> anchors (const std::vector<GridHit>& hits)
{
    for (const int every : { 4, 2, 1 })
    {
        std::vector<GridHit> chosen;
        for (const auto& h : hits)
            if (h.sixteenth % every == 0)
                chosen.push_back (h);
        if (! chosen.empty())
            return chosen;
    }
    return {};
}

// Least-squares line through the anchor hits' times, once with all of them and
// once without those further than a tenth of a sixteenth from the first line.
Grid fitLine (const std::vector<GridHit>& hits, const Grid& grid)
{
    Grid line = grid;
    for (int pass = 0; pass < 2; ++pass)
    {
        double n = 0.0, sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
        for (const auto& h : hits)
        {
            const double k = static_cast<double> (h.sixteenth);
            const double t = grid.phase + (k + h.deviation) * grid.sixteenth;
            if (pass == 1 && std::abs (t - (line.phase + k * line.sixteenth)) > 0.1 * line.sixteenth)
                continue;
            n += 1.0;
            sk += k;
            st += t;
            skk += k * k;
            skt += k * t;
        }
        const double denominator = n * skk - sk * sk;
        if (n < 2.0 || ! (std::abs (denominator) > 0.0))
            return line;
        line.sixteenth = (n * skt - sk * st) / denominator;
        line.phase = (st - line.sixteenth * sk) / n;
    }
    return line;
}

// How the hits are read: on straight or swung sixteenths, or as swung eighths,
// with the phase they give that reading.
Grid readingOf (const std::vector<Onset>& onsets, const LoopTempo& tempo)
{
    // A swung grid whose even sixteenths lie away from the straight grid's
    // has taken swung eighths for its even sixteenths and the beats for its
    // odd ones: then the straight grid places the beats.
    const double sixteenth = 15.0 / tempo.bpm;
    const auto straight = fitSixteenthGrid (onsets, tempo.bpm);
    const auto swung = fitSwungGrid (onsets, tempo.bpm);
    Grid grid { sixteenth, straight.phaseSeconds, 0.0 };
    if (tempo.offBeat > 0.0)
        grid = { sixteenth, fitSwungEighths (onsets, tempo.bpm).phaseSeconds, 0.0, tempo.offBeat };
    else if (std::abs (swung.phaseSeconds - straight.phaseSeconds) < 0.25 * sixteenth)
        grid = { sixteenth, swung.phaseSeconds, swung.swing };
    return grid;
}

// Grid of the loop: its first downbeat at the start, placed so that the hits on
// the beats sit on it; a loop that is not whole bars also takes its tempo from them.
Grid findGrid (const std::vector<Onset>& onsets, const LoopTempo& tempo)
{
    auto grid = readingOf (onsets, tempo);
    const auto first = anchors (place (onsets, grid));
    if (tempo.wholeBars)
    {
        std::vector<double> deviations;
        for (const auto& h : first)
            deviations.push_back (h.deviation);
        grid.phase += median (deviations) * grid.sixteenth;
        return grid;
    }
    const auto line = fitLine (first, grid);
    if (line.sixteenth > 0.5 * grid.sixteenth && line.sixteenth < 2.0 * grid.sixteenth)
        grid = line;
    std::vector<double> deviations;
    for (const auto& h : anchors (place (onsets, grid)))
        deviations.push_back (h.deviation);
    grid.phase += median (deviations) * grid.sixteenth;
    return grid;
}

void measureSteps (const std::vector<GridHit>& hits, int bars, GrooveAnalysis& result)
{
    std::vector<double> deviations[16], levels[16], all;
    float clearest[16] {};
    for (const auto& h : hits)
        clearest[h.step()] = std::max (clearest[h.step()], h.riseDb);
    for (const auto& h : hits)
    {
        // A bar whose hit barely rises out of a wash (a crash, a roll) next
        // to bars where it stands clear: noise dates it, the clear ones count.
        if (h.riseDb < std::min (clearest[h.step()], clearDb) - buriedDb)
            continue;
        deviations[h.step()].push_back (h.deviation);
        levels[h.step()].push_back (h.strength);
        all.push_back (h.strength);
    }

    const double weak = ghostLevel * median (all);
    double loudest = 0.0;
    double stepLevel[16] {};
    for (int s = 0; s < 16; ++s)
    {
        result.hits[s] = static_cast<int> (deviations[s].size());
        result.pattern.offset[s] = static_cast<float> (median (deviations[s]));
        stepLevel[s] = median (levels[s]);
        loudest = std::max (loudest, stepLevel[s]);
        const auto weakHits = std::count_if (levels[s].begin(), levels[s].end(),
                                             [weak] (double level) { return level < weak; });
        result.pattern.ghost[s] = std::min (1.0f, static_cast<float> (weakHits) / static_cast<float> (bars));
    }
    for (int s = 0; s < 16; ++s)
        result.pattern.velocity[s] = loudest > 0.0 ? static_cast<float> (stepLevel[s] / loudest) : 0.0f;
}

// The steps of hits placed on their grid, with the tempo and bars it gives.
void readSteps (const std::vector<GridHit>& placed, const Grid& grid, const LoopTempo& tempo, double duration,
                GrooveAnalysis& result)
{
    result.fit = tempo.fit;
    result.bpm = 15.0 / grid.sixteenth;
    result.bars = std::max (1, static_cast<int> (std::lround (duration / (16.0 * grid.sixteenth))));
    measureSteps (placed, result.bars, result);

    // Swung eighths whose off-beat lies nearer the next sixteenth: a straight
    // off-beat eighth, a step earlier, is pulled to where this loop plays its
    // off-beats, at their level, so the swing carries over to straight loops.
    // Only off-beats played before that sixteenth: one after it lies beyond a
    // sixteenth's reach from the middle step.
    if (grid.offBeat > 0.0 && std::llround (grid.offBeat) == 3)
        for (int s = 2; s < 16; s += 4)
            if (result.hits[s] == 0 && result.hits[s + 1] > 0 && result.pattern.offset[s + 1] <= 0.0f)
            {
                result.pattern.offset[s] = result.pattern.offset[s + 1] + 1.0f;
                result.pattern.velocity[s] = result.pattern.velocity[s + 1];
            }
}

// Tempi outside this range are no tempo a user or a host means.
bool usableBpm (double bpm)
{
    return bpm >= 40.0 && bpm <= 300.0;
}

// The whole number of bars a loop spans at a tempo, when its length is that
// within 2 % (a tempo rounded in a name, or a loop cut a little long); 0 when not.
int wholeBarsNear (double seconds, double bpm)
{
    const double bars = seconds * bpm / 240.0;
    const double whole = std::max (1.0, std::round (bars));
    return std::abs (bars - whole) <= 0.02 * whole ? static_cast<int> (whole) : 0;
}

// The grid's tempo from a known one: exactly whole bars when the loop is
// nearly that, so the last bar's hits land where the first bar's do.
LoopTempo knownTempo (const std::vector<Onset>& onsets, double duration, double bpm)
{
    LoopTempo tempo;
    const int bars = wholeBarsNear (duration, bpm);
    tempo.wholeBars = bars > 0;
    tempo.bpm = tempo.wholeBars ? 240.0 * bars / duration : bpm;
    tempo.bars = std::max (1, static_cast<int> (std::lround (duration * tempo.bpm / 240.0)));
    const auto eighths = fitSwungEighths (onsets, tempo.bpm);
    tempo.fit = eighths.fit > 0.0 ? eighths.fit : fitSwungGrid (onsets, tempo.bpm).fit;
    tempo.offBeat = eighths.fit > 0.0 ? 2.0 + eighths.swing : 0.0;
    return tempo;
}
// Where the grid places a step's hits: the swing's or the off-beat's place
// past the sixteenth, in sixteenths.
double gridPlace (int step, const Grid& grid)
{
    if (grid.offBeat > 0.0)
        return step % 4 == std::llround (grid.offBeat) ? grid.offBeat - std::round (grid.offBeat) : 0.0;
    return step % 2 == 1 ? grid.swing : 0.0;
}

// The two readings together: the second's hit on each sixteenth it reads, the
// first's where only the first finds one. On a step the first finds played in
// no bar the second adds only hits that lie on the grid: its smaller rises
// would otherwise make steps of a sample's inner bursts, which come anywhere.
std::vector<GridHit> combine (const std::vector<GridHit>& first, const std::vector<GridHit>& second, const Grid& grid)
{
    constexpr double onGrid = 0.05; // sixteenths
    bool played[16] {};
    for (const auto& h : first)
        played[h.step()] = true;
    std::vector<GridHit> out;
    size_t i = 0, j = 0;
    while (i < first.size() || j < second.size())
    {
        if (j == second.size() || (i < first.size() && first[i].sixteenth < second[j].sixteenth))
            out.push_back (first[i++]);
        else
        {
            if (i < first.size() && first[i].sixteenth == second[j].sixteenth)
                ++i;
            const auto& h = second[j];
            if (played[h.step()] || std::abs (h.deviation - gridPlace (h.step(), grid)) <= onGrid)
                out.push_back (h);
            ++j;
        }
    }
    return out;
}

// A fragment may end inside a sound before its attack has come, leaving only
// its lead-in, which the attack would have replaced: what starts in a
// fragment's last moments does not count. A whole loop ends at its loop point.
void dropFragmentEnd (std::vector<Onset>& hits, const LoopTempo& tempo, double duration)
{
    if (! tempo.wholeBars)
        hits.erase (std::remove_if (hits.begin(), hits.end(),
                                    [duration] (const Onset& o) { return o.seconds > duration - sameSoundSeconds; }),
                    hits.end());
}
} // namespace

double grooveTempoHint (double namedBpm, double givenBpm, double hostBpm, double seconds)
{
    if (usableBpm (namedBpm))
        return namedBpm;
    if (usableBpm (givenBpm))
        return givenBpm;
    if (usableBpm (hostBpm) && seconds > 0.0 && wholeBarsNear (seconds, hostBpm) > 0)
        return hostBpm;
    return 0.0;
}

GrooveAnalysis extractGroove (const float* mono, int numSamples, double sampleRate, double knownBpm)
{
    GrooveAnalysis result;
    if (mono == nullptr || numSamples <= 0 || ! (sampleRate > 0.0))
    {
        result.error = GrooveError::noRhythm;
        return result;
    }
    const double duration = numSamples / sampleRate;
    if (duration < minGrooveSeconds)
        result.error = GrooveError::tooShort;
    else if (duration > maxGrooveSeconds)
        result.error = GrooveError::tooLong;
    if (result.error != GrooveError::none)
        return result;

    const auto read = detectOnsetsAndAttacks (mono, numSamples, sampleRate, attackRiseDb);
    const auto& onsets = read.onsets;
    const auto tempo = usableBpm (knownBpm) ? knownTempo (onsets, duration, knownBpm)
                                            : estimateLoopTempo (onsets, duration);
    if (onsets.size() < 4 || ! (tempo.bpm > 0.0) || tempo.fit < minFit)
    {
        result.error = GrooveError::noRhythm;
        return result;
    }
    // A loop shorter than a bar has steps it never plays.
    if (duration * tempo.bpm / 240.0 < 0.99)
    {
        result.error = GrooveError::tooShort;
        return result;
    }

    auto counted = onsets;
    dropFragmentEnd (counted, tempo, duration);

    // The grid known, the steps are read again from every attack, dated each
    // on its own and kept down to a smaller rise: the first reading dates a
    // sound's real attack late when a faint rise came just before it.
    const auto grid = findGrid (counted, tempo);
    auto attacks = read.attacks;
    dropFragmentEnd (attacks, tempo, duration);
    readSteps (combine (place (counted, grid), place (attacks, grid), grid), grid, tempo, duration, result);
    return result;
}

GrooveAnalysis extractGrooveOnGrid (const std::vector<Onset>& hits, int bars, double bpm)
{
    GrooveAnalysis result;
    const double duration = bars * 240.0 / bpm;
    if (bars < 1 || ! usableBpm (bpm))
        result.error = GrooveError::noRhythm;
    else if (duration > maxGrooveSeconds)
        result.error = GrooveError::tooLong;
    if (result.error != GrooveError::none)
        return result;
    const auto tempo = knownTempo (hits, duration, bpm);
    if (hits.size() < 4 || tempo.fit < minFit)
    {
        result.error = GrooveError::noRhythm;
        return result;
    }
    // The bar lines are known: only the reading comes from the hits.
    auto grid = readingOf (hits, tempo);
    grid.phase = 0.0;
    readSteps (place (hits, grid), grid, tempo, duration, result);
    return result;
}

GrooveAnalysis extractGrooveNearTempo (const float* mono, int numSamples, double sampleRate, double hostBpm)
{
    constexpr double clearlyBetter = 0.03;
    auto atHost = extractGroove (mono, numSamples, sampleRate, hostBpm);
    // No fit exceeds 1: hits this close to the host's grid cannot be overruled,
    // and the second reading's cost is spared.
    const bool settled = atHost.error == GrooveError::none && atHost.fit + clearlyBetter >= 1.0;
    if (! usableBpm (hostBpm) || settled)
        return atHost;
    auto own = extractGroove (mono, numSamples, sampleRate);
    if (atHost.error == GrooveError::noRhythm)
        return own;
    if (own.error != GrooveError::none || atHost.error != GrooveError::none)
        return atHost;
    const double octaves = std::log2 (own.bpm / atHost.bpm);
    const bool sameGrid = std::abs (octaves - std::round (octaves)) < 0.02;
    return ! sameGrid && own.fit > atHost.fit + clearlyBetter ? own : atHost;
}
} // namespace drv
