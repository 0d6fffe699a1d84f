#pragma once
// Choosing the loop to mix in next: the most similar loop that has not been
// played lately, with a little noise so that a folder does not always play in
// the same order. Every random number comes from one counter that is never
// reset, so a given state always makes the same choice.

#include "feed/LoopSet.h"

#include <array>
#include <cstdint>

namespace drv
{
// The lowbias32 integer hash of the counter, after which the counter advances.
uint32_t nextFeedRandom (uint32_t& counter);

// Noise in [0, 1) from the top 24 bits of one random number.
float feedNoise (uint32_t& counter);

// Scores at most 128 candidates (every loop but `current`, in index order) by
// trait distance, recent use and noise scaled by `variation`; the smallest
// score wins, the earlier candidate on a tie. With `current` outside the list
// the choice is a plain random index. Returns −1 when there is no candidate.
int32_t chooseNextLoop (const FeedList& list, int32_t current, const std::array<int32_t, 4>& recent,
                        float variation, uint32_t& counter);
} // namespace drv
