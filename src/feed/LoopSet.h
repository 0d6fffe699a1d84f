#pragma once
// One analysed feed loop and the list the feed mixer plays. Both are immutable
// once published and shared through pointers to const, so the audio thread can
// read them while the message thread holds or drops its own references.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace drv
{
struct LoopSet
{
    // Invariants the mixer relies on: left holds at least one sample, right at
    // least as many as left, bars is at least 1.
    std::vector<float> left;
    std::vector<float> right;
    int32_t bars = 1;
    // Character values compared between loops, each roughly 0 … 1:
    // brightness, onset density, low-end share.
    std::array<float, 3> traits {};
    std::string name; // UTF-8 display name

    bool isPlayable() const { return ! left.empty() && right.size() >= left.size() && bars >= 1; }
};

using FeedList = std::vector<std::shared_ptr<const LoopSet>>;
} // namespace drv
