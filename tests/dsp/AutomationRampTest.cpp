// Automation moves a setting once per block. The engine glides mix, the
// output gain and the dial's family weights to each new value instead of
// stepping, so an automated MIX, OUT or DRAVEL does not click.

#include "dsp/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0, hz = 220.0, amplitude = 0.5;
constexpr int frames = 96000, changeAt = 49152; // 1.024 s: a block start at 64, 512 and 4096

// The left output of the engine on a sine, settings from `before` up to
// changeAt and from `after` on, in blocks of `block`.
std::vector<float> run (const drv::Params& before, const drv::Params& after, int block)
{
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (rate, drv::simd::best());
    std::vector<float> left (frames), right (frames);
    for (int i = 0; i < frames; ++i)
        left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)]
            = static_cast<float> (amplitude * std::sin (2.0 * M_PI * hz * i / rate));
    for (int start = 0; start < frames; start += block)
        engine->process (start < changeAt ? before : after, 124.0, start * 124.0 / 60.0 / rate, true,
                         left.data() + start, right.data() + start, std::min (block, frames - start));
    return left;
}

// The largest step between neighbouring samples from `from` on.
double largestStep (const std::vector<float>& x, int from)
{
    double largest = 0.0;
    for (size_t i = static_cast<size_t> (from) + 1; i < x.size(); ++i)
        largest = std::max (largest, std::abs (static_cast<double> (x[i]) - x[i - 1]));
    return largest;
}
} // namespace

// Each step against the same sine with the setting held at either end: the
// stepped run may jump no further than the larger of those two runs' own
// largest jumps, plus a tenth of the clean sine's.
TEST (AutomationRamp, StepsInMixOutAndTheDialDoNotJump)
{
    struct Step
    {
        const char* name;
        void (*set) (drv::Params&, bool after);
    };
    const Step steps[] {
        { "mix 0 -> 1", [] (drv::Params& p, bool after) { p.mix = after ? 1.0f : 0.0f; } },
        { "ut 0 -> -24 dB", [] (drv::Params& p, bool after) { p.outGain = after ? std::pow (10.0f, -24.0f / 20.0f) : 1.0f; } },
        { "dravel 0 -> 1", [] (drv::Params& p, bool after) { p.dravel = after ? 1.0f : 0.0f; } },
    };
    const double sineOwn = 2.0 * amplitude * std::sin (M_PI * hz / rate);
    for (const auto& step : steps)
        for (const int block : { 64, 512, 4096 })
        {
            drv::Params before, after;
            step.set (before, false);
            step.set (after, true);
            // After the first sound has come through the latency.
            const int from = 9600;
            const double own = std::max (largestStep (run (before, before, block), from),
                                         largestStep (run (after, after, block), from));
            const double stepped = largestStep (run (before, after, block), from);
            std::printf ("%-15s block %4d: largest jump %.5f, held %.5f, clean sine %.5f\n", step.name, block,
                         stepped, own, sineOwn);
            EXPECT_LE (stepped, own + 0.1 * sineOwn) << step.name << ", block " << block;
        }
}
