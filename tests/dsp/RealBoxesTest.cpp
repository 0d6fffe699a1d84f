// The five sound boxes judged on the sampled corpus (RealCorpus.h): every
// note the engine marks, by what a producer would call it. Snares, claps and
// crashes belong in noise, short bright hats in tick, rim shots and wood in
// click, struck and plucked notes in tone, sung and spoken syllables in voice.

#include "dsp/HitSignals.h"
#include "dsp/RealCorpus.h"
#include "dsp/RealRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
using corpus::Role;

// A note speaks for itself when nothing of another kind (a kick aside, whose
// band above 120 Hz is small) starts within 15 ms of it, and its first 10 ms
// stand 6 dB above what rings under them.
bool alone (const corpus::Loop& loop, const corpus::Note& n)
{
    for (const auto& o : loop.notes)
        if (o.role != n.role && o.role != Role::kick
            && std::abs (o.attack - n.attack) < static_cast<int64_t> (0.015 * corpus::rate))
            return false;
    return n.standsOutDb >= 6.0f;
}

// Rim shots, claves and wood blocks of two kits between kicks and hats. Mixed
// here, so the detection tables keep their own loops.
const corpus::Loop& rims()
{
    static const corpus::Loop loop = []
    {
        constexpr int standard = 0, room = 8;
        return corpus::mixLoop ({ "rims 105", 105.0, 0.5, 0.0,
                                  { { { 128, standard, 36 }, Role::kick, "X.......X.......X.......X......." },
                                    { { 128, standard, 42 }, Role::hat, "....x.......x.......x.......x..." },
                                    { { 128, standard, 37 }, Role::rim, "..x...........x................." },
                                    { { 128, room, 37 }, Role::rim, "......x...............x........." },
                                    { { 128, standard, 75 }, Role::rim, "..........x...............x....." },
                                    { { 128, standard, 76 }, Role::rim, "...x...............x............" },
                                    { { 128, standard, 77 }, Role::rim, ".................x.............x" } } });
    }();
    return loop;
}

TEST (RealBoxes, EachKindOfSoundGoesMostlyToItsBox)
{
    auto loops = corpus::loops();
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    loops.push_back (rims());
    corpus::BoxTable clean {}, all {};
    for (const auto& loop : loops)
    {
        // Boxes are sorted on the frames the engine has before each hit
        // arrives, shorter for hits it moves earlier: the swing acts.
        const auto run = corpus::runEngine (loop, hits::swingOnly (1));
        for (const auto& n : loop.notes)
        {
            const auto* m = corpus::markOf (run, loop, n);
            if (m == nullptr || corpus::expectedBox (n.role) < 0 || m->mark.kick != 0)
                continue;
            const int r = static_cast<int> (n.role);
            ++all[r][m->mark.box];
            if (! alone (loop, n))
                continue;
            ++clean[r][m->mark.box];
        }
    }
    corpus::printBoxTable ("notes alone", clean);
    corpus::printBoxTable ("every marked note", all);
    const auto expectMajority = [] (const std::array<int, 5>& row, int want, const char* name)
    {
        int total = 0;
        for (const int c : row)
            total += c;
        EXPECT_GT (total, 0) << name;
        EXPECT_GT (2 * row[want], total) << name << ": " << row[want] << " of " << total << " in their box";
    };
    // Spoken syllables that open with an aspirated stop ("ta") are voices
    // once their vowel, 46 ms after the attack, has been heard.
    for (const Role r : { Role::snare, Role::hat, Role::rim, Role::tonal, Role::voice })
        expectMajority (clean[static_cast<int> (r)], corpus::expectedBox (r), corpus::roleName (r));
    // Rims struck together with a hat are still heard as the knock.
    expectMajority (all[static_cast<int> (Role::rim)], drv::boxClick, "every rim");
}
} // namespace
