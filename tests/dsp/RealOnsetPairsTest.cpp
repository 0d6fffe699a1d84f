// Two sounds close together: a hit 45 to 90 ms after a hat, an open hat or a
// snare is a hit of its own and must be found; a spoken syllable's vowel,
// which follows its consonant by about as much, is not. Syllables with a
// glide ("hej", "nej") may still fire once more where the glide brightens.

#include "dsp/HitSignals.h"
#include "dsp/RealCorpus.h"
#include "dsp/RealRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using corpus::Sound;
constexpr double sr = corpus::rate;

Sound kitNote (int kit, int note)
{
    return { 128, kit, note, 100, 1.0, {} };
}

Sound syllable (const char* text, int pitch, int wordsPerMinute = 150)
{
    Sound s;
    s.speech = text;
    s.pitch = pitch;
    s.wordsPerMinute = wordsPerMinute;
    return s;
}

// One-shots laid at known attacks, 400 ms apart; the attacks of the sounds
// that must be found, and the spans where nothing more may fire.
struct Laid
{
    corpus::Loop loop;
    std::vector<int64_t> mustFind;
    std::vector<std::string> what;
};

void lay (corpus::Loop& loop, const std::vector<float>& shot, int64_t at, float gain)
{
    const size_t end = std::min (loop.left.size(), static_cast<size_t> (at) + shot.size());
    for (size_t i = static_cast<size_t> (at); i < end; ++i)
        loop.left[i] += gain * shot[i - static_cast<size_t> (at)];
}

void finish (corpus::Loop& loop)
{
    float peak = 0.0f;
    for (const float v : loop.left)
        peak = std::max (peak, std::abs (v));
    for (auto& v : loop.left)
        v *= 0.5f / peak;
    loop.right = loop.left;
}

// Marks of the second pass from `from` to `to` samples after `at`.
int marksNear (const corpus::Run& run, const corpus::Loop& loop, int64_t at, double from, double to)
{
    const double base = static_cast<double> (at + static_cast<int64_t> (loop.left.size()));
    return static_cast<int> (std::count_if (run.marks.begin(), run.marks.end(), [&] (const corpus::Mark& m)
                                            { return m.sample >= base + from && m.sample <= base + to; }));
}

constexpr int standard = 0, room = 8, tr808 = 25, jazz = 32;

TEST (RealOnsetPairs, AHitSoonAfterAnotherIsFound)
{
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    const int kits[] = { standard, room, tr808, jazz };
    const int firsts[] = { 42, 46, 38 };               // closed hat, open hat, snare
    const int seconds[] = { 36, 38, 45, 50, 37, 42, 39 }; // kick, snare, toms, rim, hat, clap
    const double gapsMs[] = { 45.0, 50.0, 60.0, 70.0, 90.0 };
    const float secondGains[] = { 1.0f, 0.5f };
    struct Pair
    {
        int64_t second;
        const std::vector<float>* shot;
        float gain;
        std::string name;
    };
    std::vector<Pair> pairs;
    corpus::Loop loop;
    loop.name = "pairs";
    loop.bpm = 120.0;
    const auto spacing = static_cast<int64_t> (0.4 * sr);
    const size_t count = std::size (kits) * std::size (firsts) * std::size (seconds) * std::size (gapsMs)
                         * std::size (secondGains);
    loop.left.assign (static_cast<size_t> (spacing) * (count + 1), 0.0f);
    int64_t at = spacing / 2;
    for (const int kit : kits)
        for (const int first : firsts)
            for (const int second : seconds)
                for (const double gap : gapsMs)
                    for (const float g : secondGains)
                    {
                        const auto& a = corpus::oneShot (kitNote (kit, first));
                        const auto& b = corpus::oneShot (kitNote (kit, second));
                        const auto t = at + static_cast<int64_t> (gap * 0.001 * sr);
                        lay (loop, a, at, 1.0f);
                        lay (loop, b, t, g);
                        char name[96];
                        std::snprintf (name, sizeof name, "kit %d: %d then %d at %.0f ms, gain %.1f", kit, first, second,
                                       gap, g);
                        pairs.push_back ({ t, &b, g, name });
                        at += spacing;
                    }
    const auto mixHigh = corpus::highPass (loop.left);
    finish (loop);
    const auto run = corpus::runEngine (loop, hits::swingOnly (1));
    int found = 0, eligible = 0;
    for (const auto& p : pairs)
    {
        // As on the loops: only a hit 6 dB above what rings under it counts.
        if (corpus::standsOutDb (mixHigh, *p.shot, p.gain, p.second) < 6.0f)
            continue;
        ++eligible;
        const bool seen = marksNear (run, loop, p.second, -0.010 * sr, 0.010 * sr) > 0;
        found += seen;
        if (! seen)
            std::printf ("  missed: %s\n", p.name.c_str());
    }
    std::printf ("hits 45 to 90 ms after another, 6 dB above its ring: %d of %d found (%zu laid)\n", found, eligible,
                 pairs.size());
    EXPECT_GE (found, 0.9 * eligible);
}

TEST (RealOnsetPairs, ASpokenSyllableIsOneOnset)
{
    ASSERT_TRUE (corpus::error().empty()) << corpus::error();
    const char* texts[] = { "ta", "ka", "pa", "da", "ti", "ko", "tu", "ke", "hej", "sa", "ja", "nej" };
    const int pitches[] = { 30, 50, 75 };
    corpus::Loop loop;
    loop.name = "syllables";
    loop.bpm = 120.0;
    const auto spacing = static_cast<int64_t> (0.6 * sr);
    loop.left.assign (static_cast<size_t> (spacing) * (std::size (texts) * std::size (pitches) + 1), 0.0f);
    std::vector<std::pair<int64_t, std::string>> laid;
    int64_t at = spacing / 2;
    for (const char* text : texts)
        for (const int pitch : pitches)
        {
            lay (loop, corpus::oneShot (syllable (text, pitch)), at, 1.0f);
            laid.push_back ({ at, std::string (text) + " at pitch " + std::to_string (pitch) });
            at += spacing;
        }
    finish (loop);
    const auto run = corpus::runEngine (loop, hits::swingOnly (1));
    int found = 0, extra = 0;
    for (const auto& [t, name] : laid)
    {
        found += marksNear (run, loop, t, -0.010 * sr, 0.010 * sr) > 0;
        const int more = marksNear (run, loop, t, 0.010 * sr, 0.5 * sr);
        extra += more;
        if (more > 0)
            std::printf ("  %s: %d more onsets\n", name.c_str(), more);
    }
    // A bar of four beats at the loop's tempo.
    const double bars = static_cast<double> (loop.left.size()) / (sr * 240.0 / loop.bpm);
    std::printf ("syllables: %d of %zu found at their start, %d more onsets (%.2f a bar)\n", found, laid.size(), extra,
                 extra / bars);
    EXPECT_GE (found, 0.9 * static_cast<double> (laid.size()));
    EXPECT_LE (extra / bars, 1.0);
}
} // namespace
