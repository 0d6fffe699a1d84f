#include "dsp/Crossover.h"
#include "dsp/HitBox.h"

#include "dsp/HitSignals.h"

#include <gtest/gtest.h>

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
