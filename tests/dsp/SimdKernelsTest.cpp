#include "dsp/BreathFilter.h"
#include "dsp/DelayLine.h"
#include "dsp/Freeze.h"
#include "dsp/OutputStage.h"
#include "dsp/Room.h"
#include "dsp/Tape.h"
#include "dsp/simd/Isa.h"

#include "dsp/HitSignals.h"
#include "dsp/KernelSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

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

// Chords, keys and sizes change while it rings, so combs are retuned with
// their tails in the lines and the network lengths move block by block. At
// 8 kHz the shortest network line is shorter than a block, so a block's
// network reads come in several runs.
TEST (SimdKernels, EveryRoomKernelGivesExactlyThePlainRoom)
{
    const auto input = roomInput();
    for (const double sr : { 48000.0, 8000.0, 192000.0 })
    for (const auto isa : kernelsOnThisMachine())
    {
        SCOPED_TRACE (testing::Message() << sr << " Hz, " << drv::simd::name (isa));
        drv::Room room, plain;
        room.prepare (sr, isa);
        plain.prepare (sr, drv::simd::Isa::baseline);
        constexpr int block = 512;
        for (size_t start = 0, n = 0; start < input.size(); ++n)
        {
            const float size = 0.5f + 0.5f * std::sin (0.05f * static_cast<float> (n));
            for (auto* r : { &room, &plain })
                r->set ({ static_cast<int32_t> ((n / 40) % 5), static_cast<int32_t> ((n * 7 / 40) % 12), size, 0.3f,
                          1.0f, n % 90 < 60 ? 1.0f : 0.5f });
            // Blocks of the engine's chunk and shorter ones.
            const int len = static_cast<int> (std::min<size_t> (n % 3 == 0 ? block : 256 - n % 200, input.size() - start));
            std::vector<float> tapL (len), tapR (len), xL (len), xR (len), l (len), r (len);
            for (int i = 0; i < len; ++i)
            {
                const float x = input[start + static_cast<size_t> (i)];
                tapL[i] = 0.5f * x;
                tapR[i] = -0.25f * x;
                xL[i] = x;
                xR[i] = 0.7f * x;
            }
            room.process ({ tapL.data(), tapR.data(), xL.data(), xR.data(), l.data(), r.data() }, len);
            for (int i = 0; i < len; ++i)
            {
                float pl = 0.0f, pr = 0.0f;
                plain.step (tapL[i], tapR[i], xL[i], xR[i], pl, pr);
                ASSERT_EQ (l[i], pl) << start + i;
                ASSERT_EQ (r[i], pr) << start + i;
            }
            start += static_cast<size_t> (len);
        }
    }
}

// Spans of writes, then their reads, on every kernel: exactly the plain
// step, with the reads moving (every fraction), held at a whole delay and
// resting on silence, at rates whose rings leave spans shorter than a block.
// The clock starts before bar 0 and loops back (as a host's loop does) in
// the middle of a sounding hit, so a span's samples may leave their bar
// either way.
TEST (SimdKernels, TapeSpansOnEveryKernelGiveExactlyThePlainStep)
{
    const auto input = roomInput();
    const drv::TapeSettings moving { 1.0f, 1.0f, 1.0f, 1.0f }, still { 0.0f, 0.0f, 0.0f, 1.0f };
    for (const double sr : { 48000.0, 8000.0, 192000.0 })
        for (const auto isa : kernelsOnThisMachine())
            for (const auto& depth : { moving, still })
            {
                SCOPED_TRACE (testing::Message() << sr << " Hz, " << drv::simd::name (isa) << ", depth " << depth.band);
                const auto centre = static_cast<int32_t> (std::lround (0.010 * sr));
                drv::Tape spans, plain;
                spans.prepare (sr, centre, isa);
                plain.prepare (sr, centre, drv::simd::Isa::baseline);
                spans.set (depth);
                plain.set (depth);
                const double beatsPerSample = 2.0 / sr;
                std::vector<float> l (input.size()), r (input.size());
                std::vector<double> ppq (input.size());
                for (size_t i = 0; i < input.size(); ++i)
                {
                    l[i] = input[i];
                    r[i] = -0.5f * input[(i * 7) % input.size()];
                    ppq[i] = -1.3 + static_cast<double> (i % 60000) * beatsPerSample;
                }
                for (size_t start = 0; start < input.size(); start += 300)
                {
                    const int n = static_cast<int> (std::min<size_t> (300, input.size() - start));
                    spans.process (l.data() + start, r.data() + start, ppq.data() + start, n);
                }
                int sounding = 0;
                for (size_t i = 0; i < input.size(); ++i)
                {
                    float pl = input[i], pr = -0.5f * input[(i * 7) % input.size()];
                    plain.step (pl, pr, ppq[i]);
                    ASSERT_EQ (l[i], pl) << i;
                    ASSERT_EQ (r[i], pr) << i;
                    sounding += pl != 0.0f;
                }
                EXPECT_GT (sounding, static_cast<int> (input.size() / 10));
            }
}

// A stereo run of the room's input: the right channel the left one moved on
// and inverted, so the channels differ.
struct StereoInput
{
    std::vector<float> left, right;
    explicit StereoInput (const std::vector<float>& x) : left (x), right (x.size())
    {
        for (size_t i = 0; i < x.size(); ++i)
            right[i] = -0.5f * x[(i * 7) % x.size()];
    }
};

// Runs the input through a stage block by block, process (n, start, l, r,
// len) for block n from sample start, and checks every sample against plainStep (n, i, left, right) on
// the input; gives how many samples the plain step changed.
template <class Process, class PlainStep>
int expectBlocksGiveThePlainStep (const StereoInput& input, Process process, PlainStep plainStep)
{
    auto l = input.left, r = input.right;
    int changed = 0;
    for (size_t start = 0, n = 0; start < l.size(); ++n)
    {
        // Blocks of the engine's chunk and shorter ones.
        const int len = static_cast<int> (std::min<size_t> (n % 3 == 0 ? 512 : 256 - n % 200, l.size() - start));
        process (n, start, l.data() + start, r.data() + start, len);
        for (size_t i = start; i < start + static_cast<size_t> (len); ++i)
        {
            float pl = input.left[i], pr = input.right[i];
            plainStep (n, i, pl, pr);
            EXPECT_EQ (l[i], pl) << i;
            EXPECT_EQ (r[i], pr) << i;
            if (l[i] != pl || r[i] != pr)
                return changed;
            changed += pl != input.left[i];
        }
        start += static_cast<size_t> (len);
    }
    return changed;
}

// The breathing filter's blocks on every kernel give exactly its plain step,
// with the amount crossing the bypass, refreshes falling due in silence and
// sound returning onto settled states.
TEST (SimdKernels, EveryBreathKernelGivesExactlyThePlainStep)
{
    const StereoInput input (roomInput());
    std::vector<double> ppq (input.left.size());
    for (size_t i = 0; i < ppq.size(); ++i)
        ppq[i] = 3.0 + static_cast<double> (i) * (2.4 / rate);
    const auto amount = [] (size_t n) { return n % 11 == 5 ? drv::BreathFilter::bypassAmount : 0.2f + 0.2f * static_cast<float> (n % 5); };
    const auto bars = [] (size_t n) { return static_cast<int32_t> (1 + n % 4); };
    for (const auto isa : kernelsOnThisMachine())
    {
        SCOPED_TRACE (drv::simd::name (isa));
        drv::BreathFilter blocks, plain;
        blocks.prepare (rate, isa);
        plain.prepare (rate, drv::simd::Isa::baseline);
        const int changed = expectBlocksGiveThePlainStep (
            input,
            [&] (size_t n, size_t start, float* l, float* r, int len)
            {
                // Once per block, as the engine settles them.
                blocks.settle();
                plain.settle();
                blocks.set ({ amount (n), bars (n) });
                blocks.process (l, r, ppq.data() + start, len);
            },
            [&] (size_t n, size_t i, float& l, float& r)
            {
                plain.set ({ amount (n), bars (n) });
                plain.step (l, r, ppq[i]);
            });
        EXPECT_GT (changed, static_cast<int> (ppq.size() / 10));
    }
}

// The freeze's blocks on every kernel give exactly its plain step, and
// leave its clocks and counts where the step leaves them: held freezes with
// their melts, icing freezes, loops through silence, a clock that jumps back.
TEST (SimdKernels, EveryFreezeKernelGivesExactlyThePlainStep)
{
    const StereoInput input (roomInput());
    drv::FreezeSettings grid;
    grid.samplesPerSixteenth = rate / 64.0; // four bars a second: icing steps come often
    grid.sixteenth = static_cast<int32_t> (grid.samplesPerSixteenth);
    grid.eighth = 2 * grid.sixteenth;
    grid.beat = 4 * grid.sixteenth;
    std::vector<double> ppq (input.left.size());
    for (size_t i = 0; i < ppq.size(); ++i)
        ppq[i] = (i < ppq.size() / 2 ? 0.0 : -20.0) + static_cast<double> (i) / (4.0 * grid.samplesPerSixteenth);
    const auto blockFor = [&] (size_t n)
    {
        auto block = grid;
        block.held = n % 60 >= 20 && n % 60 < 45;
        block.icingChance = n % 200 < 120 ? 0.9f : 0.0f;
        block.lengthBeats = drv::FreezeSettings::lengthInBeats (static_cast<int32_t> (n / 40 % 3));
        return block;
    };
    for (const auto isa : kernelsOnThisMachine())
    {
        SCOPED_TRACE (drv::simd::name (isa));
        drv::Freeze blocks, plain;
        blocks.prepare (rate, isa);
        plain.prepare (rate, drv::simd::Isa::baseline);
        int frozen = 0, iced = 0;
        expectBlocksGiveThePlainStep (
            input,
            [&] (size_t n, size_t start, float* l, float* r, int len)
            {
                // What the outputs do not show yet: the clocks and the count
                // of zeros that lets the engine rest the freeze.
                EXPECT_EQ (blocks.captured, plain.captured);
                EXPECT_EQ (blocks.zeroWrites, plain.zeroWrites);
                EXPECT_EQ (blocks.lastSixteenth, plain.lastSixteenth);
                EXPECT_EQ (blocks.lastGridCell, plain.lastGridCell);
                EXPECT_EQ (blocks.lines.index(), plain.lines.index());
                blocks.set (blockFor (n));
                blocks.process (l, r, ppq.data() + start, len);
            },
            [&] (size_t n, size_t i, float& l, float& r)
            {
                plain.set (blockFor (n));
                plain.step (l, r, ppq[i]);
                frozen += plain.state == drv::Freeze::frozen;
                iced += plain.state == drv::Freeze::frozen && plain.automatic;
            });
        EXPECT_GT (frozen, static_cast<int> (ppq.size() / 20));
        EXPECT_GT (iced, grid.eighth); // more than one icing freeze
    }
}

// The output stage's sources for one stretch of material: noise on every
// path, or one path carrying the stretch's test signal.
struct OutputStretch
{
    const char* what;
    int frames;
    float mix, outGain;
    float (*dry) (int i); // the dry pair's left side; the right is its negation halved
    bool wet;             // echo, room, low and high bands carry noise too
};

uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

float noiseAt (int i)
{
    uint32_t x = static_cast<uint32_t> (i) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<float> (x & 0xffffu) / 32768.0f - 1.0f;
}

// Against the plain per-frame step, which never takes the resting shortcut,
// and bit for bit against the step that may take it: a spike the limiter
// must catch, a full-scale square at +6 dB, silence long enough to rest, a
// click that wakes the stage inside a chunk, mix 0 and an output gain of 0,
// in blocks of many lengths on every kernel. The states are settled once per
// block, as the engine does. Every sample and every level is equal.
TEST (SimdKernels, EveryOutputKernelGivesExactlyThePlainStep)
{
    const OutputStretch stretches[] {
        { "noise", 20000, 0.7f, 1.0f, [] (int i) { return 0.6f * noiseAt (i); }, true },
        { "spike", 4000, 1.0f, 1.0f, [] (int i) { return i == 500 ? 10.0f : 0.0f; }, false },
        { "square at +6 dB", 20000, 1.0f, 1.0f, [] (int i) { return (i / 100) % 2 ? 1.9952623f : -1.9952623f; }, false },
        { "silence", 150000, 0.7f, 1.0f, [] (int) { return 0.0f; }, false },
        { "click from rest", 6000, 0.7f, 1.0f, [] (int i) { return i == 1700 || i == 1701 ? 0.5f : 0.0f; }, false },
        { "mix 0", 10000, 0.0f, 1.0f, [] (int i) { return 0.5f * noiseAt (i + 7); }, true },
        { "out gain 0", 10000, 0.7f, 0.0f, [] (int i) { return 0.5f * noiseAt (i + 9); }, true },
        { "loud after silence", 10000, 1.0f, 2.0f, [] (int i) { return 0.9f * noiseAt (i + 3); }, true },
    };
    const int lengths[] { 1, 37, 64, 200, 256, 512, 63 };
    for (const auto isa : kernelsOnThisMachine())
    {
        SCOPED_TRACE (drv::simd::name (isa));
        drv::OutputStage blocks, plain, shortcut;
        blocks.prepare (rate, isa);
        plain.prepare (rate, drv::simd::Isa::baseline);
        shortcut.prepare (rate, drv::simd::Isa::baseline);
        plain.restWhenSilent = false;
        int restingBlocks = 0, b = 0;
        for (const auto& s : stretches)
        {
            SCOPED_TRACE (s.what);
            for (int start = 0; start < s.frames; ++b)
            {
                const int n = std::min (lengths[b % 7], s.frames - start);
                std::vector<float> src[9], l (static_cast<size_t> (n)), r (static_cast<size_t> (n));
                for (auto& v : src)
                    v.resize (static_cast<size_t> (n));
                for (int i = 0; i < n; ++i)
                {
                    const auto k = static_cast<size_t> (i);
                    const float x = s.dry (start + i), w = s.wet ? noiseAt (3 * (start + i)) : 0.0f;
                    src[0][k] = x;
                    src[1][k] = -0.5f * x;
                    for (size_t p = 2; p < 9; ++p)
                        src[p][k] = w * (0.2f + 0.1f * static_cast<float> (p));
                }
                for (auto* o : { &blocks, &plain, &shortcut })
                    o->set ({ s.mix, s.outGain });
                restingBlocks += blocks.split.resting() && blocks.limiter.resting() && s.dry (start) == 0.0f ? 1 : 0;
                blocks.process ({ src[0].data(), src[1].data(), src[2].data(), src[3].data(), src[4].data(),
                                  src[5].data(), src[6].data(), src[7].data(), src[8].data() },
                                n, l.data(), r.data());
                for (int i = 0; i < n; ++i)
                {
                    const auto k = static_cast<size_t> (i);
                    const drv::OutputSources in { src[0][k], src[1][k], src[2][k], src[3][k], src[4][k],
                                                  src[5][k], src[6][k], src[7][k], src[8][k] };
                    float pl, pr, sl, sr;
                    plain.step (in, pl, pr);
                    shortcut.step (in, sl, sr);
                    ASSERT_EQ (l[k], pl) << start + i;
                    ASSERT_EQ (r[k], pr) << start + i;
                    ASSERT_EQ (bitsOf (l[k]), bitsOf (sl)) << start + i;
                    ASSERT_EQ (bitsOf (r[k]), bitsOf (sr)) << start + i;
                    ASSERT_LE (std::abs (pl), drv::Limiter::ceiling);
                }
                ASSERT_EQ (blocks.outputLevel(), plain.outputLevel()) << start;
                ASSERT_EQ (blocks.limiter.quietFrames, shortcut.limiter.quietFrames) << start;
                for (auto* o : { &blocks, &plain, &shortcut })
                    o->settle();
                start += n;
            }
        }
        EXPECT_GT (restingBlocks, 50);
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
