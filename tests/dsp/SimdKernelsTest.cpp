#include "dsp/DelayLine.h"
#include "dsp/Room.h"
#include "dsp/simd/Isa.h"

#include "dsp/HitSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// The room in its plain form: one line per comb and per network line, read
// comb after comb, holding the coefficients a Room has computed.
struct PlainRoom
{
    drv::DelayLine combs[drv::Room::numCombs], lines[drv::Room::numLines];
    float combDamp[drv::Room::numCombs] {}, lineDamp[drv::Room::numLines] {};
    int64_t silentSamples = 0;

    PlainRoom()
    {
        for (auto& c : combs)
            c.allocate (rate / 40.0 + 12.0);
        for (auto& l : lines)
            l.allocate (0.25 * rate + 4.0);
    }

    void step (const drv::Room& k, float tapL, float tapR, float xL, float xR, float& outL, float& outR)
    {
        const float u = (tapL + tapR) * k.echoSend + (xL + xR) * k.directSend;
        const float level = std::abs (u);
        if (level < 1.0e-9f && silentSamples > k.silenceLimit)
        {
            outL = outR = 0.0f;
            return;
        }
        silentSamples = level < 1.0e-6f ? silentSamples + 1 : 0;
        const float keep = 1.0f - k.damping;
        float combSum = 0.0f, combIn[drv::Room::numCombs];
        for (int i = 0; i < drv::Room::numCombs; ++i)
        {
            const float r = combs[i].readFractional (k.combLength[i]);
            combDamp[i] += (r - combDamp[i]) * keep;
            combIn[i] = combDamp[i] * k.combFeedback + u;
            combSum += r;
        }
        for (int i = 0; i < drv::Room::numCombs; ++i)
            combs[i].write (combIn[i]);
        float taps[drv::Room::numLines];
        for (int i = 0; i < drv::Room::numLines; ++i)
            taps[i] = lines[i].readFractional (k.lineLength[i]);
        const float half = 0.5f * (taps[0] + taps[1] + taps[2] + taps[3]);
        const float toLines[drv::Room::numLines] { 0.2f * combSum, 0.2f * combSum, 0.3f * u, 0.3f * u };
        for (int i = 0; i < drv::Room::numLines; ++i)
        {
            lineDamp[i] += ((taps[i] - half) - lineDamp[i]) * keep;
            lines[i].write (lineDamp[i] * k.lineFeedback + toLines[i]);
        }
        outL = 0.5f * (taps[0] + taps[2]) + 0.06f * combSum;
        outR = 0.5f * (taps[1] + taps[3]) + 0.06f * combSum;
    }
};

// Hits of every kind with rests between them, long enough for the room to
// ring, fall silent past its six seconds and wake again.
std::vector<float> roomInput()
{
    std::vector<float> x;
    const int hit = static_cast<int> (0.25 * rate);
    for (const auto& h : { hits::click (rate, hit), hits::tone (rate, hit, 97.0), hits::noise (rate, hit),
                           hits::voice (rate, hit), hits::tick (rate, hit) })
    {
        x.insert (x.end(), h.begin(), h.end());
        x.insert (x.end(), static_cast<size_t> (0.3 * rate), 0.0f);
    }
    x.insert (x.end(), static_cast<size_t> (6.5 * rate), 0.0f);
    const auto again = hits::tone (rate, hit, 410.0);
    x.insert (x.end(), again.begin(), again.end());
    x.insert (x.end(), static_cast<size_t> (0.5 * rate), 0.0f);
    return x;
}

std::vector<drv::simd::Isa> kernelsOnThisMachine()
{
    std::vector<drv::simd::Isa> sets;
    for (const auto isa : { drv::simd::Isa::baseline, drv::simd::Isa::avx2, drv::simd::Isa::neon })
        if (drv::simd::available (isa))
            sets.push_back (isa);
    return sets;
}

// Chords, keys and sizes change while it rings, so combs are retuned with
// their tails in the lines and the network lengths move block by block.
TEST (SimdKernels, EveryRoomKernelGivesExactlyThePlainRoom)
{
    const auto input = roomInput();
    for (const auto isa : kernelsOnThisMachine())
    {
        SCOPED_TRACE (drv::simd::name (isa));
        drv::Room room;
        room.prepare (rate, isa);
        PlainRoom plain;
        constexpr int block = 512;
        for (size_t start = 0, n = 0; start < input.size(); start += block, ++n)
        {
            room.tune (static_cast<int32_t> ((n / 40) % 5), static_cast<int32_t> ((n * 7 / 40) % 12));
            const float size = 0.5f + 0.5f * std::sin (0.05f * static_cast<float> (n));
            room.shape (size, 0.3f, 1.0f, n % 90 < 60 ? 1.0f : 0.5f);
            for (size_t i = start; i < std::min (start + block, input.size()); ++i)
            {
                const float x = input[i];
                float l = 0.0f, r = 0.0f, pl = 0.0f, pr = 0.0f;
                room.step (0.5f * x, -0.25f * x, x, 0.7f * x, l, r);
                plain.step (room, 0.5f * x, -0.25f * x, x, 0.7f * x, pl, pr);
                ASSERT_EQ (l, pl) << i;
                ASSERT_EQ (r, pr) << i;
            }
        }
    }
}

TEST (SimdKernels, TheWidestSetOfTheMachineIsPickedAndTheBaselineIsAlwaysThere)
{
    EXPECT_TRUE (drv::simd::available (drv::simd::Isa::baseline));
    EXPECT_TRUE (drv::simd::available (drv::simd::best()));
#if defined(__x86_64__)
    EXPECT_EQ (drv::simd::best() == drv::simd::Isa::avx2, __builtin_cpu_supports ("avx2") != 0);
    EXPECT_FALSE (drv::simd::available (drv::simd::Isa::neon));
#endif
}
} // namespace
