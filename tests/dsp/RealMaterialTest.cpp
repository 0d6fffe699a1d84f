// The hit analysis and the reswing judged on sampled drum loops, stabs and
// speech (RealCorpus.h), with every note's attack known: what is found, how
// well it is timed, which hits are kept as kicks, and whether every moved hit
// keeps its attack and is heard once. RealBoxesTest judges the boxes.

#include "dsp/Engine.h"
#include "dsp/HitSignals.h"
#include "dsp/RealCorpus.h"
#include "dsp/RealRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using corpus::Mark;
using corpus::markOf;
using corpus::Role;
using corpus::Run;
using corpus::runEngine;
constexpr double sr = corpus::rate;

using hits::swingOnly;

// A custom groove whose velocities leave every hit's gain at 1.
drv::DnaPattern evenGroove (float offBeatOffset)
{
    drv::DnaPattern g {};
    for (int s = 0; s < 16; ++s)
    {
        g.offset[s] = (s % 2 == 1) ? offBeatOffset : 0.0f;
        g.velocity[s] = 0.9f;
    }
    return g;
}

bool countsForDetection (const corpus::Note& n)
{
    return n.role != Role::kick && n.standsOutDb >= 6.0f;
}

TEST (RealMaterial, CorpusRenders)
{
    const auto& loops = corpus::loops();
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    for (const auto& loop : loops)
    {
        EXPECT_FALSE (loop.notes.empty()) << loop.name;
        EXPECT_GT (loop.left.size(), static_cast<size_t> (sr)) << loop.name;
    }
}

// Recall and timing of the non-kick notes that stand 6 dB above what rings
// under them; false onsets; kicks kept.
TEST (RealMaterial, DetectionTimingAndKicks)
{
    const auto& loops = corpus::loops();
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    // Sums over the drum loops (all but the stabs and the speech).
    int found = 0, eligible = 0, timed = 0, falseOnsets = 0, kicksKept = 0, kicks = 0, otherAsKick = 0;
    double worstBars = 0.0, worstSustained = 0.0, speechBars = 0.0, assumedSustained = 0.0;
    std::printf ("%-26s %8s %10s %10s %8s %8s %8s\n", "loop", "recall", "mean ms", "max ms", "false", "kicks", "assumed");
    for (const auto& loop : loops)
    {
        const bool drums = &loop - loops.data() < 6;
        // Played on into a third pass, so that the second's last hits are
        // boxed (a held one's box may wait 215 ms) and marked too.
        const auto pass = static_cast<double> (loop.left.size());
        const auto run = runEngine (loop, swingOnly (1), nullptr, nullptr, static_cast<int64_t> (0.25 * sr));
        int f = 0, e = 0, k = 0, kk = 0, t = 0;
        double sumMs = 0.0, maxMs = 0.0;
        std::vector<bool> used (run.marks.size(), false);
        for (const auto& n : loop.notes)
        {
            const Mark* m = markOf (run, loop, n);
            if (m != nullptr)
                used[static_cast<size_t> (m - run.marks.data())] = true;
            if (n.role == Role::kick)
            {
                ++k;
                kk += m != nullptr && m->mark.kick != 0;
                continue;
            }
            if (m != nullptr)
            {
                // A snare or tom struck with a kick is one hit with it.
                bool withKick = false;
                for (const auto& o : loop.notes)
                    withKick = withKick || (o.role == Role::kick && std::abs (o.attack - n.attack) < static_cast<int64_t> (0.010 * sr));
                // Any other piece of a kit; a bass note below 120 Hz is a sub
                // hit and may be kept like a kick.
                otherAsKick += m->mark.kick != 0 && ! withKick && n.fromKit;
            }
            if (! countsForDetection (n))
                continue;
            ++e;
            if (m == nullptr)
                continue;
            ++f;
            const double ms = (m->sample - static_cast<double> (n.attack + static_cast<int64_t> (loop.left.size())))
                              * 1000.0 / sr;
            sumMs += ms;
            maxMs = std::max (maxMs, std::abs (ms));
            t += std::abs (ms) <= 1.0;
        }
        int extra = 0;
        for (size_t i = 0; i < run.marks.size(); ++i)
            extra += ! used[i] && run.marks[i].sample >= pass && run.marks[i].sample < 2.0 * pass - 0.010 * sr;
        const double bars = static_cast<double> (loop.left.size()) / (sr * 240.0 / loop.bpm);
        if (drums)
        {
            worstBars = std::max (worstBars, extra / bars);
            found += f;
            eligible += e;
            timed += t;
            falseOnsets += extra;
        }
        else if (loop.name.rfind ("speech", 0) == 0)
            speechBars = extra / bars;
        else // chords, bass, choir, sung syllables
            worstSustained = std::max (worstSustained, extra / bars);
        if (! drums)
            assumedSustained = std::max (assumedSustained, static_cast<double> (run.assumedMoves) / bars);
        kicks += k;
        kicksKept += kk;
        std::printf ("%-26s %4d/%-3d %10.2f %10.2f %8d %4d/%-3d %8lld\n", loop.name.c_str(), f, e, f > 0 ? sumMs / f : 0.0,
                     maxMs, extra, kk, k, static_cast<long long> (run.assumedMoves));
    }
    std::printf ("drum loops: found %d of %d, %d within 1 ms, %d false onsets (at most %.1f a bar); kicks kept %d of %d, "
                 "%d other kit pieces taken for kicks\n",
                 found, eligible, timed, falseOnsets, worstBars, kicksKept, kicks, otherAsKick);
    std::printf ("false onsets a bar: at most %.1f on pitched and sung loops, %.1f on speech\n", worstSustained, speechBars);
    // Where the detector stands now.
    EXPECT_GE (found, 0.97 * eligible) << "recall " << found << " of " << eligible;
    EXPECT_GE (timed, 0.95 * eligible) << "timed within 1 ms: " << timed << " of " << eligible;
    EXPECT_LE (worstBars, 0.5) << "false onsets per bar on drum loops";
    EXPECT_LE (worstSustained, 1.0) << "false onsets per bar on pitched and sung loops";
    EXPECT_LE (speechBars, 1.0) << "false onsets per bar on speech";
    // Nor is a move assumed in a held or sung sound, where a splice is heard.
    EXPECT_LE (assumedSustained, 0.5) << "assumed moves per bar on stabs, keys, chops and speech";
    EXPECT_GE (kicksKept, 0.95 * kicks) << "kicks kept " << kicksKept << " of " << kicks;
    EXPECT_EQ (otherAsKick, 0);
}

// Every note carries a faint 2 kHz burst at its attack on the right channel
// only. Both channels take the same path, and below 120 Hz the output is
// mono, so the channels' difference is the bursts as the reswing read them:
// where each attack went, at what level, and how many times.
struct Copy
{
    double at = 0.0;
    float level = 0.0f;
};

constexpr float markerLevel = 1.0e-4f;

std::vector<float> markers (const corpus::Loop& loop)
{
    std::vector<float> m (loop.left.size(), 0.0f);
    const int length = 48;
    int64_t last = -1;
    for (const auto& n : loop.notes)
        if (n.attack != last && (last = n.attack) >= 0)
        for (int i = 0; i < length && n.attack + i < static_cast<int64_t> (m.size()); ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (6.283185307179586 * (i + 0.5) / length);
            m[static_cast<size_t> (n.attack + i)]
                += static_cast<float> (markerLevel * w * std::sin (6.283185307179586 * 2000.0 * i / sr));
        }
    return m;
}

// The burst copies between from and to: runs of the difference's envelope
// above a tenth of the marker level, each with its peak.
std::vector<Copy> copiesIn (const Run& run, double from, double to)
{
    std::vector<Copy> copies;
    const auto lo = static_cast<size_t> (std::max (0.0, from));
    const auto hi = std::min (run.left.size(), static_cast<size_t> (to));
    size_t quietSince = 0;
    for (size_t i = lo; i < hi; ++i)
    {
        const float d = std::abs (run.right[i] - run.left[i]) / markerLevel;
        if (d < 0.1f)
            continue;
        if (copies.empty() || i - quietSince > 48)
            copies.push_back ({ static_cast<double> (i), d });
        quietSince = i;
        if (d > copies.back().level)
            copies.back() = { static_cast<double> (i), d };
    }
    return copies;
}

struct MoveStats
{
    int notes = 0, keptAttack = 0, heardOnce = 0, onTarget = 0, targets = 0;
    // Hits on the grid on steps the groove keeps there: how many, how many
    // are left within 0.5 ms and within 1 ms, and the farthest one moved.
    int onGrid = 0, stayed = 0, nearly = 0;
    // Of those, the ones standing 6 dB or more above what rings under them.
    int clearOnGrid = 0, clearStayed = 0;
    double worstMs = 0.0;
};

struct Rest
{
    double delay = 0.0; // from a burst's start to its copy's peak
    float level = 0.0f; // the copy's peak
};

MoveStats measureMoves (const corpus::Loop& loop, const drv::DnaPattern& groove, const Rest& rest, double svang)
{
    auto p = swingOnly (7);
    p.svang = static_cast<float> (svang);
    const auto m = markers (loop);
    const auto run = runEngine (loop, p, &groove, &m);
    const double sixteenth = loop.samplesPerSixteenth();
    MoveStats s;
    for (size_t i = 0; i < loop.notes.size(); ++i)
    {
        // One look per attack time (notes struck together share a burst), and
        // only where no other attack lies within 50 ms to blur the copies.
        const auto& n = loop.notes[i];
        if (i > 0 && loop.notes[i - 1].attack == n.attack)
            continue;
        bool alone = true, withKick = false;
        for (const auto& o : loop.notes)
        {
            alone = alone && (o.attack == n.attack || std::abs (o.attack - n.attack) > static_cast<int64_t> (0.05 * sr));
            withKick = withKick || (o.attack == n.attack && o.role == Role::kick);
        }
        if (! alone)
            continue;
        const double at = static_cast<double> (n.attack + static_cast<int64_t> (loop.left.size())) + rest.delay;
        const auto copies = copiesIn (run, at - run.maxShift - 0.004 * sr, at + run.maxShift + 0.004 * sr);
        ++s.notes;
        float best = 0.0f, second = 0.0f;
        double where = 0.0;
        for (const auto& c : copies)
        {
            if (c.level > best)
            {
                second = best;
                best = c.level;
                where = c.at;
            }
            else
                second = std::max (second, c.level);
        }
        s.keptAttack += best >= 0.89f * rest.level;
        s.heardOnce += best > 0.0f && second < 0.3f * rest.level;
        if (withKick || best <= 0.0f)
            continue;
        const double target = std::clamp ((groove.offset[n.step % 16] * svang - n.offset) * sixteenth,
                                          -static_cast<double> (run.maxShift), static_cast<double> (run.maxShift));
        ++s.targets;
        s.onTarget += std::abs (where - at - target) <= 0.001 * sr;
        if (groove.offset[n.step % 16] == 0.0f && std::abs (n.offset * sixteenth) < 0.0005 * sr)
        {
            const double movedMs = (where - at) * 1000.0 / sr;
            ++s.onGrid;
            s.stayed += std::abs (movedMs) <= 0.5;
            s.nearly += std::abs (movedMs) <= 1.0;
            s.worstMs = std::max (s.worstMs, std::abs (movedMs));
            if (n.standsOutDb >= 6.0)
            {
                ++s.clearOnGrid;
                s.clearStayed += std::abs (movedMs) <= 0.5;
            }
            if (std::abs (movedMs) > 0.5)
                std::printf ("  on the grid, moved %+.2f ms: %s step %d, %s %.1f dB above what rings under it\n", movedMs,
                             loop.name.c_str(), n.step, corpus::roleName (n.role), n.standsOutDb);
        }
    }
    return s;
}

// Straightening swung loops moves hits earlier over the whole range; a
// shuffle moves them later. Every attack keeps its level and is heard once.
TEST (RealMaterial, MovedHitsKeepTheirAttackAndAreHeardOnce)
{
    const auto& loops = corpus::loops();
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    // Where and how loud a burst comes out when nothing moves.
    Rest rest;
    {
        const auto& loop = loops.front();
        auto p = swingOnly (0);
        p.dravel = 0.0f;
        const auto m = markers (loop);
        const auto run = runEngine (loop, p, nullptr, &m);
        const auto& n = loop.notes.back();
        const auto at = static_cast<double> (n.attack + static_cast<int64_t> (loop.left.size()));
        const auto copies = copiesIn (run, at, at + 0.1 * sr);
        ASSERT_EQ (copies.size(), 1u);
        rest = { copies[0].at - at, copies[0].level };
        std::printf ("at rest a burst's peak comes %.0f samples late at %.3f\n", rest.delay, rest.level);
    }
    std::printf ("%-26s %-10s %8s %10s %10s %10s %10s\n", "loop", "groove", "notes", "attack", "once", "on target",
                 "stayed");
    int notes = 0, kept = 0, once = 0, onTarget = 0, targets = 0, onGrid = 0, stayed = 0, nearly = 0;
    int clearOnGrid = 0, clearStayed = 0;
    double worstMs = 0.0;
    for (const auto& loop : loops)
        if (&loop - loops.data() < 6) // the drum loops
        for (const float off : { 0.0f, 0.3f })
        {
            const auto s = measureMoves (loop, evenGroove (off), rest, 1.0);
            std::printf ("%-26s %-10s %8d %10d %10d %6d/%-3d", loop.name.c_str(), off == 0.0f ? "straight" : "shuffle",
                         s.notes, s.keptAttack, s.heardOnce, s.onTarget, s.targets);
            if (s.onGrid > 0)
                std::printf (" %6d/%-3d", s.stayed, s.onGrid);
            std::printf ("\n");
            notes += s.notes;
            kept += s.keptAttack;
            once += s.heardOnce;
            onTarget += s.onTarget;
            targets += s.targets;
            onGrid += s.onGrid;
            stayed += s.stayed;
            nearly += s.nearly;
            clearOnGrid += s.clearOnGrid;
            clearStayed += s.clearStayed;
            worstMs = std::max (worstMs, s.worstMs);
        }
    std::printf ("hits on the grid on steps the groove keeps there: %d of %d left within 0.5 ms (%d of %d standing 6 dB "
                 "clear), %d within 1 ms, the farthest moved %.2f ms\n", stayed, onGrid, clearStayed, clearOnGrid, nearly,
                 worstMs);
    EXPECT_EQ (once, notes) << "hits heard twice";
    EXPECT_EQ (kept, notes) << "attacks lost";
    EXPECT_GE (onTarget, 0.85 * targets);
    // Those that move are pedal hats rising slowly out of a clap's or a
    // hat's ring, whose dating the ring blurs.
    EXPECT_GE (nearly, 0.95 * onGrid);
    EXPECT_GT (clearOnGrid, 0);
    EXPECT_EQ (clearStayed, clearOnGrid) << "clear hits on the grid moved by more than 0.5 ms";
    // Such a hat is moved all the way to where its blurred dating puts it,
    // no longer scaled down by how little it stands out: still within 0.03
    // of a sixteenth (3.6 ms at 124 BPM), the tolerance of the move measure.
    EXPECT_LE (worstMs, 3.0);
}
} // namespace
