// The reswing judged as a listener hears it, on the split corpus
// (SplitCorpus.h): where every note's attack comes out of the engine against
// where the groove puts it, for the development half and the held-out half.
// Straight loops get the "909 SHUFFLE" groove, swung ones a straightening
// one; dravel, svang and mangd at 1, every other family at 0.

#include "dsp/DnaTable.h"
#include "dsp/Engine.h"
#include "dsp/HitBox.h"
#include "dsp/HitSignals.h"
#include "dsp/RealRun.h"
#include "dsp/SplitCorpus.h"
#include "groove/GrooveExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using corpus::Half;
using corpus::Role;
constexpr double sr = corpus::rate;
constexpr double twoPi = 6.283185307179586;

// Every distinct attack carries a faint 2 ms burst on the right channel only,
// at one of four frequencies in turn, so neighbours never share one. Both
// channels take the same path and below 120 Hz the output is mono, so the
// channels' difference holds the bursts as the reswing read them.
constexpr float markerLevel = 1.0e-4f;
constexpr int burst = 96;
constexpr double carriers[] = { 2000.0, 4000.0, 6000.0, 8000.0 };

struct Attack
{
    int64_t at = 0;
    int carrier = 0;
};

// Attacks closer than this could have their copies mistaken for each other.
constexpr double neighbourhood = 0.1 * sr;

std::vector<Attack> attacksOf (const corpus::Loop& loop)
{
    std::vector<Attack> a;
    for (const auto& n : loop.notes)
        if (a.empty() || a.back().at != n.attack)
            a.push_back ({ n.attack, static_cast<int> (a.size() % 4) });
    // The loop repeats: an attack near its end takes a carrier that no
    // neighbour across the seam has either.
    const auto length = static_cast<int64_t> (loop.left.size());
    const auto apart = [&] (const Attack& x, const Attack& y)
    {
        const int64_t d = std::abs (x.at - y.at);
        return std::min (d, length - d);
    };
    for (auto& x : a)
    {
        if (static_cast<double> (length - x.at + a.front().at) >= neighbourhood)
            continue;
        bool used[4] {};
        for (const auto& y : a)
            if (&y != &x && static_cast<double> (apart (x, y)) < neighbourhood)
                used[y.carrier] = true;
        for (int c = 0; c < 4 && used[x.carrier]; ++c)
            if (! used[c])
                x.carrier = c;
    }
    return a;
}

std::vector<float> markers (const corpus::Loop& loop)
{
    std::vector<float> m (loop.left.size(), 0.0f);
    for (const auto& a : attacksOf (loop))
        for (int i = 0; i < burst && a.at + i < static_cast<int64_t> (m.size()); ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / burst);
            m[static_cast<size_t> (a.at + i)] += static_cast<float> (
                markerLevel * w * std::sin (twoPi * carriers[a.carrier] * static_cast<double> (a.at + i) / sr));
        }
    return m;
}

struct Copy
{
    double at = 0.0;
    float level = 0.0f;
};

// The copies of one carrier's bursts between from and to: the peaks of its
// demodulated envelope over a burst-long window, loudest first.
std::vector<Copy> copiesIn (const corpus::Run& run, int carrier, double from, double to)
{
    const auto lo = static_cast<size_t> (std::max (0.0, from));
    const auto hi = std::min (run.left.size(), static_cast<size_t> (std::max (0.0, to)));
    if (hi <= lo + burst)
        return {};
    const double w = twoPi * carriers[carrier] / sr;
    std::vector<float> env (hi - lo, 0.0f);
    double i = 0.0, q = 0.0;
    for (size_t k = lo; k < hi; ++k)
    {
        const double d = (run.right[k] - run.left[k]) / markerLevel;
        i += d * std::cos (w * static_cast<double> (k));
        q += d * std::sin (w * static_cast<double> (k));
        if (k >= lo + burst)
        {
            const double o = (run.right[k - burst] - run.left[k - burst]) / markerLevel;
            i -= o * std::cos (w * static_cast<double> (k - burst));
            q -= o * std::sin (w * static_cast<double> (k - burst));
        }
        env[k - lo] = static_cast<float> (std::sqrt (i * i + q * q) * 2.0 / burst);
    }
    std::vector<Copy> peaks;
    const size_t apart = burst;
    for (size_t k = burst; k + 1 < env.size(); ++k)
    {
        if (env[k] < 0.05f || env[k] < env[k - 1] || env[k] < env[k + 1])
            continue;
        bool highest = true;
        for (size_t j = k > apart ? k - apart : 0; j < std::min (env.size(), k + apart) && highest; ++j)
            highest = env[j] < env[k] || (env[j] == env[k] && j >= k);
        if (highest)
            peaks.push_back ({ static_cast<double> (lo + k), env[k] });
    }
    std::sort (peaks.begin(), peaks.end(), [] (const Copy& a, const Copy& b) { return a.level > b.level; });
    return peaks;
}

drv::DnaPattern straightening()
{
    drv::DnaPattern g {};
    for (int s = 0; s < 16; ++s)
        g.velocity[s] = 0.9f;
    return g;
}

// Where the groove puts each note, as a move in sixteenths, and where it went.
struct NoteResult
{
    const corpus::Note* note = nullptr;
    double target = 0.0, moved = 0.0; // sixteenths
    // A stroke halfway between two sixteenths (a roll's thirty-second) is
    // as much the later one's as the earlier one's: where that one's place
    // puts it counts as well.
    std::optional<double> otherTarget;
    bool found = false;               // a copy of its burst came out
    bool doubled = false;             // a second copy at 30 % of the first or more
    bool withKick = false;            // struck with a kick: moves only as the kick does
};

struct Rest
{
    double delay = 0.0; // from a burst's start to its copy's envelope peak
    float level = 0.0f;
};

const Rest& rest()
{
    static const Rest r = []
    {
        const auto& loop = corpus::splitLoops().front().loop;
        auto p = hits::swingOnly (0);
        p.dravel = 0.0f;
        const auto m = markers (loop);
        const auto run = corpus::runEngine (loop, p, nullptr, &m);
        const auto a = attacksOf (loop).back();
        const auto at = static_cast<double> (a.at + static_cast<int64_t> (loop.left.size()));
        const auto copies = copiesIn (run, a.carrier, at, at + 0.1 * sr);
        return copies.empty() ? Rest {} : Rest { copies[0].at - at, copies[0].level };
    }();
    return r;
}

std::vector<NoteResult> measure (const corpus::SplitLoop& s)
{
    const auto& loop = s.loop;
    const auto groove = s.swung ? straightening() : drv::blockPattern (1, {});
    auto p = hits::swingOnly (s.swung ? drv::customDnaIndex : 1);
    const auto m = markers (loop);
    const auto run = corpus::runEngine (loop, p, s.swung ? &groove : nullptr, &m, static_cast<int64_t> (2 * neighbourhood));
    const double sixteenth = loop.samplesPerSixteenth();
    const auto attacks = attacksOf (loop);
    std::vector<NoteResult> out;
    for (const auto& n : loop.notes)
    {
        NoteResult r;
        r.note = &n;
        for (const auto& o : loop.notes)
            r.withKick = r.withKick || (o.role == Role::kick && std::abs (o.attack - n.attack) < static_cast<int64_t> (0.010 * sr));
        const double limit = run.maxShift / sixteenth;
        r.target = n.role == Role::kick ? 0.0 : std::clamp (groove.offset[n.step & 15] - n.offset, -limit, limit);
        if (n.role != Role::kick && std::abs (n.offset) > 0.48)
        {
            const int side = n.offset > 0.0 ? 1 : -1;
            r.otherTarget = std::clamp (groove.offset[(n.step + side) & 15] - (n.offset - side), -limit, limit);
        }
        const auto a = std::find_if (attacks.begin(), attacks.end(), [&] (const Attack& x) { return x.at == n.attack; });
        const double at = static_cast<double> (n.attack + static_cast<int64_t> (loop.left.size())) + rest().delay;
        const auto copies = copiesIn (run, a->carrier, at - run.maxShift - 0.004 * sr, at + run.maxShift + 0.004 * sr);
        if (! copies.empty() && copies[0].level > 0.25f * rest().level)
        {
            r.found = true;
            r.moved = (copies[0].at - at) / sixteenth;
            r.doubled = copies.size() > 1 && copies[1].level >= 0.3f * copies[0].level;
        }
        out.push_back (r);
    }
    return out;
}

bool onTarget (const NoteResult& r)
{
    return r.found && (std::abs (r.moved - r.target) <= 0.03 || (r.otherTarget && std::abs (r.moved - *r.otherTarget) <= 0.03));
}

// How far a note's attack rises above what sounds just before it.
int riseClass (const corpus::Note& n)
{
    return n.risesDb < 3.0f ? 0 : n.risesDb < 6.0f ? 1 : 2;
}

struct Figures
{
    int notes = 0, onTarget = 0;
    int cls[3] {}, clsOn[3] {};
    int kicks = 0, kicksStill = 0;
    int attacks = 0, doubled = 0;
    int withKick = 0;
    int loops = 0, halfMoved = 0;
    double share() const { return notes > 0 ? static_cast<double> (onTarget) / notes : 0.0; }
    double classShare (int c) const { return cls[c] > 0 ? static_cast<double> (clsOn[c]) / cls[c] : 1.0; }
};

// A loop is half moved when the groove moves two places in the bar and the
// notes of one all move while those of the other all stay.
bool halfMoved (const std::vector<NoteResult>& results)
{
    std::map<int, std::pair<int, int>> byPlace; // moved, count
    for (const auto& r : results)
        if (r.note->role != Role::kick && ! r.withKick && std::abs (r.target) >= 0.03)
        {
            auto& c = byPlace[r.note->step & 15];
            c.first += r.found && r.moved * r.target > 0.0 && std::abs (r.moved) >= 0.5 * std::abs (r.target);
            ++c.second;
        }
    bool someMove = false, someStay = false;
    for (const auto& [place, c] : byPlace)
    {
        someMove = someMove || c.first == c.second;
        someStay = someStay || c.first == 0;
    }
    return someMove && someStay;
}

Figures add (Figures f, const std::vector<NoteResult>& results)
{
    int64_t lastAttack = -1;
    for (const auto& r : results)
    {
        if (r.note->attack != lastAttack)
        {
            lastAttack = r.note->attack;
            ++f.attacks;
            f.doubled += r.doubled;
        }
        if (r.note->role == Role::kick)
        {
            ++f.kicks;
            f.kicksStill += r.found && std::abs (r.moved) <= 0.03;
            continue;
        }
        if (r.withKick)
        {
            ++f.withKick;
            continue;
        }
        ++f.notes;
        f.onTarget += onTarget (r);
        ++f.cls[riseClass (*r.note)];
        f.clsOn[riseClass (*r.note)] += onTarget (r);
    }
    ++f.loops;
    f.halfMoved += halfMoved (results);
    return f;
}

void print (const char* title, const Figures& f)
{
    std::printf ("%-44s %4d/%-4d %5.1f %%  <3 dB %3d/%-3d  3-6 dB %3d/%-3d  >6 dB %3d/%-3d  kicks %3d/%-3d  doubled "
                 "%d/%d  half moved %d/%d  (with a kick %d)\n",
                 title, f.onTarget, f.notes, 100.0 * f.share(), f.clsOn[0], f.cls[0], f.clsOn[1], f.cls[1], f.clsOn[2],
                 f.cls[2], f.kicksStill, f.kicks, f.doubled, f.attacks, f.halfMoved, f.loops, f.withKick);
}

std::map<Half, Figures> measureHalves()
{
    std::map<Half, Figures> halves;
    for (const auto& s : corpus::splitLoops())
    {
        const auto results = measure (s);
        print (s.loop.name.c_str(), add ({}, results));
        for (const auto& r : results)
            if (r.note->role != Role::kick && ! r.withKick && ! onTarget (r))
                std::printf ("    step %2d %-5s %+5.2f rises %5.1f dB: moved %+.3f, target %+.3f%s\n", r.note->step,
                             corpus::roleName (r.note->role), r.note->offset, r.note->risesDb, r.moved, r.target,
                             r.found ? "" : " (lost)");
            else if (r.note->role == Role::kick && ! (r.found && std::abs (r.moved) <= 0.03))
                std::printf ("    step %2d kick  %+5.2f moved %+.3f%s\n", r.note->step, r.note->offset, r.moved,
                             r.found ? "" : " (lost)");
        halves[s.half] = add (halves[s.half], results);
    }
    return halves;
}

TEST (SplitCorpus, RendersFromEverySoundSource)
{
    const auto& loops = corpus::splitLoops();
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    for (const auto& s : loops)
    {
        EXPECT_GT (s.loop.left.size(), static_cast<size_t> (sr)) << s.loop.name;
        // Every track of the recipe sounded: each loop holds notes of at least three kinds.
        int kinds = 0;
        for (int r = 0; r < 7; ++r)
            kinds += std::any_of (s.loop.notes.begin(), s.loop.notes.end(),
                                  [r] (const corpus::Note& n) { return static_cast<int> (n.role) == r; });
        EXPECT_GE (kinds, 3) << s.loop.name;
    }
    EXPECT_GT (rest().level, 0.5f);
}

TEST (SplitCorpus, EveryNoteLandsWhereTheGroovePutsIt)
{
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    ASSERT_GT (rest().level, 0.5f);
    const auto halves = measureHalves();
    print ("development half", halves.at (Half::development));
    print ("held-out half", halves.at (Half::heldOut));
    // Where the detector stands now, on the held-out half (90 % of the notes,
    // 95 % of the kicks and at most 1 % doubled are reached; the aim is also
    // no class under 80 % and no loop half moved).
    const auto& h = halves.at (Half::heldOut);
    EXPECT_GE (h.share(), 0.91);
    EXPECT_GE (h.classShare (0), 0.80);
    EXPECT_GE (h.classShare (1), 0.69);
    EXPECT_GE (h.classShare (2), 0.97);
    EXPECT_GE (h.kicksStill, 0.95 * h.kicks);
    EXPECT_LE (h.doubled, 0.01 * h.attacks);
}

// Every marked note of the half's loops by its own kind (rows) and the box
// the engine gave its hit (columns), in a mix: a note struck with others is
// counted under each kind struck.
corpus::BoxTable boxTable (Half half)
{
    corpus::BoxTable t {};
    for (const auto& s : corpus::splitLoops())
    {
        if (s.half != half)
            continue;
        // Played on past the second pass, so that its last hits are boxed too.
        const auto run = corpus::runEngine (s.loop, hits::swingOnly (1), nullptr, nullptr, static_cast<int64_t> (0.2 * sr));
        for (const auto& n : s.loop.notes)
        {
            const auto* m = corpus::markOf (run, s.loop, n);
            if (m != nullptr && corpus::expectedBox (n.role) >= 0 && m->mark.kick == 0)
                ++t[static_cast<size_t> (n.role)][m->mark.box];
        }
    }
    corpus::printBoxTable ((std::string (corpus::halfName (half)) + " half").c_str(), t);
    return t;
}

TEST (SplitCorpus, BoxConfusionByTheNotesOwnKind)
{
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    boxTable (Half::development);
    const auto held = boxTable (Half::heldOut);
    // On the held-out half, in a mix: hats and snares go mostly to their
    // boxes, and pitched stabs and chords struck with hats or claps (named by
    // the chord that carries on) mostly to tone. A note struck with a stab
    // counts under its own kind as well, so some hats and claps go to tone.
    for (const Role r : { Role::hat, Role::snare, Role::tonal })
    {
        const auto& row = held[static_cast<size_t> (r)];
        const int total = std::accumulate (row.begin(), row.end(), 0);
        EXPECT_GT (2 * row[static_cast<size_t> (corpus::expectedBox (r))], total) << corpus::roleName (r);
    }
}

struct GrooveReading
{
    int steps = 0, within = 0; // steps holding a note of 10 % of the loudest or more
    int ghostSteps = 0, ghostsFound = 0; // steps holding only quieter notes
    int phantoms = 0;          // steps without notes that came out with hits
    bool tempoRight = false;
    std::string misses; // steps read off or not at all ("step: read (played)"), ghosts not found
};

// The loop read by the groove extractor with its tempo given, step by step
// against the median offset of the notes there.
GrooveReading readGroove (const corpus::Loop& loop)
{
    const auto mono = loop.mono();
    const auto g = drv::extractGroove (mono.data(), static_cast<int> (mono.size()), corpus::rate, loop.bpm);
    GrooveReading r;
    if (g.error != drv::GrooveError::none)
        return r;
    r.tempoRight = std::abs (g.bpm - loop.bpm) < 0.5;
    float loudest = 0.0f;
    for (const auto& n : loop.notes)
        loudest = std::max (loudest, n.level);
    for (int s = 0; s < 16; ++s)
    {
        std::vector<double> offsets;
        bool any = false;
        for (const auto& n : loop.notes)
            if ((n.step & 15) == s)
            {
                any = true;
                if (n.level >= 0.1f * loudest)
                    offsets.push_back (n.offset);
            }
        if (! any)
        {
            r.phantoms += g.hits[s] > 0;
            continue;
        }
        if (offsets.empty())
        {
            ++r.ghostSteps;
            r.ghostsFound += g.hits[s] > 0;
            if (g.hits[s] == 0)
                r.misses += "  " + std::to_string (s) + ": ghost not found";
            continue;
        }
        std::sort (offsets.begin(), offsets.end());
        ++r.steps;
        // The median, as the extractor takes it: an even count's middle two
        // averaged (two bars' notes, one late and one early, meet between).
        const size_t middle = offsets.size() / 2;
        const double played = offsets.size() % 2 == 1 ? offsets[middle] : 0.5 * (offsets[middle - 1] + offsets[middle]);
        const bool within = g.hits[s] > 0 && std::abs (g.pattern.offset[s] - played) <= 0.03;
        r.within += within;
        if (! within)
        {
            char miss[64];
            if (g.hits[s] > 0)
                std::snprintf (miss, sizeof miss, "  %d: %+.3f (%+.3f)", s, g.pattern.offset[s], played);
            else
                std::snprintf (miss, sizeof miss, "  %d: none (%+.3f)", s, played);
            r.misses += miss;
        }
    }
    return r;
}

TEST (SplitCorpus, GrooveExtractionStepByStep)
{
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    std::map<Half, GrooveReading> sums;
    std::map<Half, int> tempos, read;
    for (const auto& s : corpus::splitLoops())
    {
        // Drum loops on the sixteenth grid only: no rolls, no sung syllables.
        if (s.hasRolls || std::any_of (s.loop.notes.begin(), s.loop.notes.end(),
                                       [] (const corpus::Note& n) { return n.role == Role::voice; }))
            continue;
        ++read[s.half];
        const auto r = readGroove (s.loop);
        std::printf ("%-44s tempo %s  steps %2d/%-2d  ghost steps %d/%d  phantoms %d\n", s.loop.name.c_str(),
                     r.tempoRight ? "right" : "WRONG", r.within, r.steps, r.ghostsFound, r.ghostSteps, r.phantoms);
        // Only the development half is read step by step.
        if (s.half == Half::development && ! r.misses.empty())
            std::printf ("    missed:%s\n", r.misses.c_str());
        auto& t = sums[s.half];
        t.steps += r.steps;
        t.within += r.within;
        t.ghostSteps += r.ghostSteps;
        t.ghostsFound += r.ghostsFound;
        t.phantoms += r.phantoms;
        tempos[s.half] += r.tempoRight;
    }
    for (const auto& [half, t] : sums)
        std::printf ("%-12s steps within 0.03: %d/%d, ghost steps found %d/%d, phantom steps %d, tempo right %d\n",
                     corpus::halfName (half), t.within, t.steps, t.ghostsFound, t.ghostSteps, t.phantoms, tempos[half]);
    // Where extraction stands now on the held-out half (the aim: every
    // such step within 0.03): every tempo read right, no phantom step.
    const auto& h = sums[Half::heldOut];
    EXPECT_EQ (tempos[Half::heldOut], read[Half::heldOut]);
    EXPECT_EQ (h.phantoms, 0);
    EXPECT_GE (h.within, 0.87 * h.steps);
    EXPECT_GE (h.ghostsFound, 0.9 * h.ghostSteps);
}
} // namespace
