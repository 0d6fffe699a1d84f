#include "dsp/Crossover.h"
#include "dsp/HitBox.h"

#include "dsp/HitSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// The frame the analysis sees: the hit's band above 120 Hz, 38 ms of it.
drv::BoxFeatures framed (const std::vector<float>& hit, double sr)
{
    drv::Crossover split;
    split.prepare (120.0f, static_cast<float> (sr));
    std::vector<float> high (hit.size());
    for (size_t i = 0; i < hit.size(); ++i)
    {
        float lo = 0.0f;
        split.split (hit[i], lo, high[i]);
    }
    const int n = static_cast<int> (0.038 * sr);
    return drv::measureBox (high.data() + 1, n, static_cast<float> (sr), drv::simd::best());
}

struct BoxCase
{
    const char* name;
    std::function<std::vector<float> (double, int)> make;
    drv::HitBox expected;
};

TEST (HitBox, EachGeneratedHitFindsItsBox)
{
    const BoxCase cases[] {
        { "click", hits::click, drv::boxClick },
        { "tick", [] (double sr, int n) { return hits::tick (sr, n); }, drv::boxTick },
        { "voice", [] (double sr, int n) { return hits::voice (sr, n); }, drv::boxVoice },
        { "tone", [] (double sr, int n) { return hits::tone (sr, n); }, drv::boxTone },
        { "noise", [] (double sr, int n) { return hits::noise (sr, n); }, drv::boxNoise },
    };
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            const auto f = framed (c.make (sr, static_cast<int> (0.2 * sr)), sr);
            EXPECT_EQ (drv::classifyBox (f, static_cast<float> (sr)), c.expected)
                << c.name << " at " << sr << ": V " << f.brightness << ", crossings " << f.crossingRate
                << ", growth " << f.growth << ", pitched " << f.pitched << ", periodicity " << f.periodicity
                << ", f0 " << f.f0 << ", held " << f.held << ", peak at " << f.peakIndex;
        }
}

TEST (HitBox, PitchSearchFindsTheFundamental)
{
    for (const double f0 : { 110.0, 220.0, 330.0 })
    {
        const auto f = framed (hits::tone (48000.0, 9600, f0), 48000.0);
        ASSERT_TRUE (f.pitched);
        EXPECT_NEAR (f.f0, f0, f0 * 0.02) << f0;
        EXPECT_GT (f.periodicity, 0.9f);
    }
}

TEST (HitBox, ShortOrSilentFramesAreClicks)
{
    const std::vector<float> silence (2000, 0.0f);
    const auto quiet = drv::measureBox (silence.data(), 1824, 48000.0f, drv::simd::best());
    EXPECT_EQ (quiet.energy, 0.0);
    EXPECT_FALSE (quiet.held);
    EXPECT_EQ (drv::classifyBox (quiet, 48000.0f), drv::boxClick);

    // Below 9 samples nothing is measured at all.
    const auto bright = hits::tick (48000.0, 8);
    const auto tiny = drv::measureBox (bright.data(), 8, 48000.0f, drv::simd::best());
    EXPECT_EQ (tiny.energy, 0.0);
    EXPECT_EQ (drv::classifyBox (tiny, 48000.0f), drv::boxClick);

    // A 15 ms frame is too short for the pitch search; a held dark note is
    // still a tone, but a voice cannot be told from it.
    const auto tone = hits::tone (48000.0, 2000);
    const auto shortFrame = drv::measureBox (tone.data(), 720, 48000.0f, drv::simd::best());
    EXPECT_FALSE (shortFrame.pitched);
    EXPECT_EQ (drv::classifyBox (shortFrame, 48000.0f), drv::boxTone);
    const auto voice = hits::voice (48000.0, 2000);
    EXPECT_NE (drv::classifyBox (drv::measureBox (voice.data(), 720, 48000.0f, drv::simd::best()), 48000.0f), drv::boxVoice);
}
} // namespace

namespace
{
// A stop's burst for 5 ms, then breath until the vowel begins at 50 ms:
// past the 38 ms frame, whose end hears only the breath. The vowel rises
// well above the breath but not far above the burst. Instead of the vowel,
// a breath that swells without one, or a struck note that sounded under the
// burst and dies.
std::vector<float> stopThen (double sr, int length, const char* then)
{
    const auto breath = hits::darkNoise (sr, length, 3000.0, 5);
    const auto note = hits::tone (sr, length, 180.0);
    std::vector<float> x (static_cast<size_t> (length));
    float breathPeak = 0.0f;
    for (const float b : breath)
        breathPeak = std::max (breathPeak, std::abs (b));
    const auto onset = static_cast<int> (0.050 * sr);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        const auto k = static_cast<size_t> (i);
        const float b = breath[k] / breathPeak;
        double v = t < 0.005 ? 0.4 * b : 0.15 * b;
        if (std::strcmp (then, "vowel") == 0 && i >= onset)
        {
            // A low voice's vowel: the harmonics of 110 Hz under a formant at 700 Hz.
            const double u = (i - onset) / sr;
            double vowel = 0.0;
            for (int h = 1; h * 110.0 < 4000.0; ++h)
                vowel += std::sin (6.283185307179586 * h * 110.0 * u) / (1.0 + std::pow ((h * 110.0 - 700.0) / 300.0, 2.0));
            v = 0.05 * b + 0.06 * std::min (1.0, u / 0.005) * vowel;
        }
        else if (std::strcmp (then, "swell") == 0)
            v *= t < 0.005 ? 1.0 : 1.0 + 3.0 * std::clamp ((t - 0.040) / 0.030, 0.0, 1.0);
        else if (std::strcmp (then, "note") == 0)
            v += 0.6 * note[k];
        x[k] = static_cast<float> (v);
    }
    return x;
}

TEST (HitBox, AVowelAfterALoudConsonantGrowsIntoAVoice)
{
    const float sr = 48000.0f;
    const auto frameLength = static_cast<int32_t> (0.038f * sr), end = static_cast<int32_t> (0.070f * sr);
    const struct
    {
        const char* then;
        bool voice;
    } cases[] = { { "vowel", true }, { "swell", false }, { "note", false } };
    for (const auto& c : cases)
    {
        const auto x = stopThen (sr, end, c.then);
        const auto f = drv::measureBox (x.data(), frameLength, sr, drv::simd::best());
        ASSERT_TRUE (f.held) << c.then;
        EXPECT_NE (drv::classifyBox (f, sr), drv::boxVoice) << c.then;
        std::vector<float> scratch (x.size());
        EXPECT_EQ (drv::growsIntoVoice (x.data() + frameLength, end - frameLength, f.tail, sr, drv::simd::best(), scratch.data()), c.voice)
            << c.then;
    }
}

// A nasal hummed low ("n", "m") holds its level and its period; a struck
// note of the same pitch dies away, and a held chord has no one period.
TEST (HitBox, AHeldHumIsAVoiceWhereANoteDiesOrAChordHolds)
{
    const float sr = 48000.0f;
    const auto frameLength = static_cast<int32_t> (0.038f * sr), end = static_cast<int32_t> (0.070f * sr);
    const auto sound = [sr, end] (std::initializer_list<double> pitches, double decay)
    {
        std::vector<float> x (static_cast<size_t> (end));
        for (int i = 0; i < end; ++i)
        {
            const double t = i / sr;
            double v = 0.0;
            // Harmonics under a low formant at 250 Hz, as a nasal's murmur.
            for (const double f0 : pitches)
                for (int h = 1; h * f0 < 4000.0; ++h)
                    v += std::sin (6.283185307179586 * h * f0 * t) / (1.0 + std::pow ((h * f0 - 250.0) / 150.0, 2.0));
            x[static_cast<size_t> (i)] = static_cast<float> (0.2 * v * std::min (1.0, t / 0.005) * std::exp (-t / decay));
        }
        return x;
    };
    const struct
    {
        const char* name;
        std::vector<float> x;
        bool voice;
    } cases[] = { { "hum", sound ({ 87.0 }, 1.0e9), true },
                  { "dying note", sound ({ 87.0 }, 0.08), false },
                  { "held chord", sound ({ 130.8, 164.8, 196.0 }, 1.0e9), false } };
    for (const auto& c : cases)
    {
        const auto f = drv::measureBox (c.x.data(), frameLength, sr, drv::simd::best());
        ASSERT_TRUE (f.held) << c.name;
        std::vector<float> scratch (c.x.size());
        EXPECT_EQ (drv::growsIntoVoice (c.x.data() + frameLength, end - frameLength, f.tail, sr, drv::simd::best(), scratch.data()), c.voice)
            << c.name;
    }
}
} // namespace

namespace
{
uint32_t bitsOf (float v)
{
    uint32_t b = 0;
    std::memcpy (&b, &v, sizeof b);
    return b;
}
} // namespace

TEST (HitBox, PitchSearchGivesTheSameBitsOnEveryKernelAndAnySchedule)
{
    // Held material with and without a clear pitch (a dip found early, late,
    // or never), at rates whose bodies end in a partial batch of lags.
    for (const double sr : { 44100.0, 48000.0 })
    {
        const int length = static_cast<int> (0.2 * sr);
        const std::vector<std::vector<float>> hitsToSearch { hits::tone (sr, length, 110.0), hits::tone (sr, length, 330.0),
                                                             hits::voice (sr, length), hits::noise (sr, length),
                                                             hits::tick (sr, length) };
        const auto rate = static_cast<float> (sr);
        const int32_t body = drv::pitchBodyLength (static_cast<int32_t> (0.038 * sr), rate);
        for (size_t h = 0; h < hitsToSearch.size(); ++h)
        {
            const float* x = hitsToSearch[h].data() + static_cast<int32_t> (0.008 * sr);
            drv::PitchSearch whole (body, rate, drv::simd::Isa::baseline);
            whole.advance (x, body);
            ASSERT_TRUE (whole.found() && whole.finished());
            for (const auto isa : { drv::simd::Isa::baseline, drv::simd::best() })
            {
                // As the body arrives: a few samples at a time, the engine's
                // pace with its limit, and all of it at once.
                struct Schedule
                {
                    int32_t step, most;
                };
                for (const Schedule s : { Schedule { 7, 8 }, Schedule { 32, 64 }, Schedule { body, body } })
                {
                    drv::PitchSearch ahead (body, rate, isa);
                    for (int32_t available = 0; available < body && ! ahead.finished(); available += s.step)
                        if (available >= ahead.needs())
                            ahead.advance (x, available, s.most);
                    ahead.advance (x, body);
                    EXPECT_EQ (bitsOf (ahead.periodicity()), bitsOf (whole.periodicity()))
                        << sr << " hit " << h << " " << drv::simd::name (isa) << " step " << s.step;
                    EXPECT_EQ (bitsOf (ahead.f0()), bitsOf (whole.f0()))
                        << sr << " hit " << h << " " << drv::simd::name (isa) << " step " << s.step;
                }
            }
        }
    }
}
