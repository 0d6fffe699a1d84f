#include "dsp/simd/Isa.h"

#include <cstdlib>
#include <cstring>

#if defined(__arm__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace drv::simd
{
bool available (Isa isa)
{
    switch (isa)
    {
        case Isa::baseline:
            return true;
        case Isa::avx2:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
            __builtin_cpu_init(); // may run before the constructors that would call it
            return __builtin_cpu_supports ("avx2") != 0;
#else
            return false;
#endif
        case Isa::neon:
#if defined(__aarch64__)
            return true; // part of the architecture
#elif defined(__arm__) && defined(__linux__) && defined(__GNUC__)
            return (getauxval (AT_HWCAP) & HWCAP_NEON) != 0;
#else
            return false;
#endif
    }
    return false;
}

Isa best()
{
    // DRAVEL_ISA=baseline holds every stage to the baseline kernels, to
    // measure what the wider ones give.
    static const Isa detected = [] {
        const char* cap = std::getenv ("DRAVEL_ISA");
        if (cap != nullptr && std::strcmp (cap, "baseline") == 0)
            return Isa::baseline;
        return available (Isa::avx2) ? Isa::avx2 : available (Isa::neon) ? Isa::neon : Isa::baseline;
    }();
    return detected;
}

const char* name (Isa isa)
{
    switch (isa)
    {
        case Isa::baseline:
            return "baseline";
        case Isa::avx2:
            return "AVX2";
        case Isa::neon:
            return "NEON";
    }
    return "?";
}
} // namespace drv::simd
