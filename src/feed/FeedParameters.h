#pragma once
// The four feed parameters are not part of the engine's parameter record; the
// processor caches their raw-value pointers once, so the audio thread reads
// the current block's values without looking identifiers up.

#include "feed/FeedMixer.h"
#include "params/ParamIds.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace drv
{
struct FeedParameters
{
    std::atomic<float>* amount = nullptr;
    std::atomic<float>* change = nullptr;
    std::atomic<float>* transition = nullptr;
    std::atomic<float>* variation = nullptr;

    // lookup (identifier) returns the tree's raw value pointer, or null.
    template <typename Lookup>
    void build (Lookup&& lookup)
    {
        amount = lookup (ids::matning);
        change = lookup (ids::byte);
        transition = lookup (ids::overgang);
        variation = lookup (ids::variation);
    }

    // A missing parameter keeps its default; a missing amount means no feed.
    FeedSettings read() const
    {
        FeedSettings s;
        s.amount = amount != nullptr ? amount->load (std::memory_order_relaxed) : 0.0f;
        s.changeChoice = choiceIndex (change, s.changeChoice);
        s.transitionChoice = choiceIndex (transition, s.transitionChoice);
        if (variation != nullptr)
            s.variation = variation->load (std::memory_order_relaxed);
        return s;
    }

private:
    // Truncated like the tree's own choice index; out-of-range automation is
    // clamped later by the tables, a non-finite value keeps the default.
    static int choiceIndex (const std::atomic<float>* raw, int fallback)
    {
        if (raw == nullptr)
            return fallback;
        const float v = raw->load (std::memory_order_relaxed);
        return std::isfinite (v) ? (int) std::clamp (v, -1.0f, 16.0f) : fallback;
    }
};
} // namespace drv
