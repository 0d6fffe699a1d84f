#pragma once
// Grid positions on the musical clock (bars, sixteenths, freeze cells) are
// floors of beat counts taken every sample. Truncation plus one comparison
// gives the same integer as std::floor without a library call on targets
// that lack a rounding instruction.

#include <cstdint>

namespace drv
{
inline int64_t floorIndex (double x)
{
    auto i = static_cast<int64_t> (x);
    if (static_cast<double> (i) > x)
        --i;
    return i;
}
} // namespace drv
