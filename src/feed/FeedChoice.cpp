#include "feed/FeedChoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drv
{
uint32_t nextFeedRandom (uint32_t& counter)
{
    uint32_t x = counter++;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float feedNoise (uint32_t& counter)
{
    return (float) (nextFeedRandom (counter) >> 8) / 16777216.0f;
}

int32_t chooseNextLoop (const FeedList& list, int32_t current, const std::array<int32_t, 4>& recent,
                        float variation, uint32_t& counter)
{
    const auto count = (int32_t) std::min<std::size_t> (list.size(), (std::size_t) std::numeric_limits<int32_t>::max());
    if (count == 0)
        return -1;
    if (current < 0 || current >= count)
        return (int32_t) (nextFeedRandom (counter) % (uint32_t) count);

    constexpr int maxCandidates = 128;
    const auto& u = list[(std::size_t) current]->traits;
    const float noiseScale = 1.2f * variation + 0.1f;
    int32_t best = -1;
    float bestScore = std::numeric_limits<float>::infinity();
    int scored = 0;
    for (int32_t j = 0; j < count && scored < maxCandidates; ++j)
    {
        if (j == current)
            continue;
        const auto& t = list[(std::size_t) j]->traits;
        const auto uses = std::count (recent.begin(), recent.end(), j);
        const float score = std::abs (t[0] - u[0]) + 1.3f * std::abs (t[1] - u[1]) + 0.8f * std::abs (t[2] - u[2])
                            + 0.8f * (float) uses + feedNoise (counter) * noiseScale;
        ++scored;
        if (score < bestScore)
        {
            bestScore = score;
            best = j;
        }
    }
    return best;
}
} // namespace drv
