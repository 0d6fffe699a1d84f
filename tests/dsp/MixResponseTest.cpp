// The closed path's magnitude response at every mix: the dry pair must carry
// the same phase as the split bands, or blending them notches the crossover.

#include "dsp/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
// The engine's impulse response (left channel), the same impulse in both
// channels so the mono low end keeps it whole.
std::vector<float> impulseResponse (float mix, double rate, int length)
{
    auto engine = std::make_unique<drv::Engine>();
    engine->prepare (rate, drv::simd::best());
    drv::Params p;
    p.dravel = 0.0f;
    p.mix = mix;
    std::vector<float> left (static_cast<size_t> (length), 0.0f), right;
    left[0] = 0.5f;
    right = left;
    for (int start = 0; start < length; start += 512)
        engine->process (p, 120.0, 0.0, true, left.data() + start, right.data() + start, std::min (512, length - start));
    return left;
}

double magnitudeDb (const std::vector<float>& h, double hz, double rate)
{
    std::complex<double> sum;
    const double w = -2.0 * M_PI * hz / rate;
    for (size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double> (h[n]) * std::polar (1.0, w * static_cast<double> (n));
    return 20.0 * std::log10 (std::abs (sum) / 0.5);
}
} // namespace

TEST (MixResponse, FlatFrom20HzTo20kHzAtEveryMix)
{
    const double rate = 48000.0;
    for (const float mix : { 0.0f, 0.3f, 0.5f, 0.7f, 1.0f })
    {
        const auto h = impulseResponse (mix, rate, 48000);
        double lowest = 0.0, highest = 0.0, worstAt = 0.0;
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.05)
        {
            const double db = magnitudeDb (h, hz, rate);
            if (std::abs (db) > std::max (-lowest, highest))
                worstAt = hz;
            lowest = std::min (lowest, db);
            highest = std::max (highest, db);
        }
        EXPECT_GT (lowest, -0.5) << "mix " << mix << ", worst at " << worstAt << " Hz";
        EXPECT_LT (highest, 0.5) << "mix " << mix << ", worst at " << worstAt << " Hz";
    }
}
