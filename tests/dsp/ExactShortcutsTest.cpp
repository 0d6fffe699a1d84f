#include "dsp/DelayLine.h"
#include "dsp/GridIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The split read must give exactly what the ceiling-based form gives.
float ceilingRead (const drv::DelayLine& line, float delay)
{
    const float whole = std::ceil (delay);
    const float t = whole - delay;
    const auto a = line.read (static_cast<int32_t> (whole));
    const auto b = line.read (static_cast<int32_t> (whole) - 1);
    return a + (b - a) * t;
}

TEST (DelayLineSplit, MatchesTheCeilingFormExactly)
{
    drv::DelayLine line;
    line.allocate (262144.0);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    for (int i = 0; i < 300000; ++i)
        line.write (sample (random));

    std::uniform_real_distribution<float> anywhere (1.0f, 262000.0f);
    std::vector<float> delays { 1.0f, 1.5f, 2.0f, 218.18182f, 18016.3f, 262143.0f, std::nextafter (7.0f, 8.0f),
                                std::nextafter (7.0f, 6.0f), 0.25f };
    for (int i = 0; i < 100000; ++i)
        delays.push_back (anywhere (random));
    for (const float d : delays)
    {
        const auto s = drv::DelayLine::split (d);
        EXPECT_EQ (static_cast<float> (s.whole), std::ceil (d)) << d;
        ASSERT_EQ (line.readFractional (d), ceilingRead (line, d)) << d;
    }
}

TEST (GridIndex, MatchesTheFloorOnBothSidesOfZero)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> beats (-1.0e6, 1.0e6);
    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 15.5, -15.5, 1.0e-300, -1.0e-300, 4.0 * 123456.0,
                                 std::nextafter (-3.0, 0.0), std::nextafter (-3.0, -4.0), std::nextafter (64.0, 0.0) };
    for (int i = 0; i < 100000; ++i)
        values.push_back (beats (random));
    for (const double x : values)
        ASSERT_EQ (drv::floorIndex (x), static_cast<int64_t> (std::floor (x))) << x;
}
} // namespace
