#pragma once
// Small generated loops for the feed tests: constant levels that tell which
// loop is sounding, ramps that show where a loop is read, sines for the fades.

#include "feed/LoopSet.h"

#include <cmath>
#include <memory>
#include <vector>

namespace feedtest
{
inline std::shared_ptr<const drv::LoopSet> constantLoop (float left, float right, int bars = 1,
                                                         std::array<float, 3> traits = {})
{
    auto loop = std::make_shared<drv::LoopSet>();
    loop->left.assign (64, left);
    loop->right.assign (64, right);
    loop->bars = bars;
    loop->traits = traits;
    return loop;
}

inline std::shared_ptr<const drv::LoopSet> rampLoop (int samples, int bars)
{
    auto loop = std::make_shared<drv::LoopSet>();
    for (int i = 0; i < samples; ++i)
    {
        loop->left.push_back ((float) i);
        loop->right.push_back ((float) -i);
    }
    loop->bars = bars;
    return loop;
}

// A sine with a whole number of cycles per loop, so it repeats seamlessly.
inline std::shared_ptr<const drv::LoopSet> sineLoop (int samples, int cycles, float amplitude)
{
    auto loop = std::make_shared<drv::LoopSet>();
    for (int i = 0; i < samples; ++i)
    {
        const auto x = (float) (amplitude * std::sin (2.0 * M_PI * cycles * i / samples));
        loop->left.push_back (x);
        loop->right.push_back (x);
    }
    return loop;
}

inline std::shared_ptr<const drv::FeedList> listOf (std::vector<std::shared_ptr<const drv::LoopSet>> loops)
{
    return std::make_shared<const drv::FeedList> (std::move (loops));
}
} // namespace feedtest
