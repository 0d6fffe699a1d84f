#pragma once
// The kernel sets a test can run on this machine, the baseline first.

#include "dsp/simd/Isa.h"

#include <vector>

inline std::vector<drv::simd::Isa> kernelsOnThisMachine()
{
    std::vector<drv::simd::Isa> sets;
    for (const auto isa : { drv::simd::Isa::baseline, drv::simd::Isa::avx2, drv::simd::Isa::neon })
        if (drv::simd::available (isa))
            sets.push_back (isa);
    return sets;
}
