#pragma once
// Grid positions on the musical clock (bars, sixteenths, freeze cells) are
// floors of beat counts taken every sample. Truncation plus one comparison
// gives the same integer as std::floor without a library call on targets
// that lack a rounding instruction.

#include <cmath>
#include <cstdint>

namespace drv
{
// 2^40 beats: thirteen thousand years at 160 BPM, and still small enough that
// every grid index derived from it fits an int64 many times over.
constexpr double maxClockBeats = 1099511627776.0;

// A beat position the grid can index: NaN, infinities and anything beyond
// maxClockBeats count as 0.
inline double usableBeat (double beat)
{
    return std::abs (beat) <= maxClockBeats ? beat : 0.0; // false for NaN too
}

inline int64_t floorIndex (double x)
{
    auto i = static_cast<int64_t> (x);
    if (static_cast<double> (i) > x)
        --i;
    return i;
}
} // namespace drv
