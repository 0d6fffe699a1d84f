#pragma once
// The instruction sets a stage may run its wide kernels on. The build targets
// the baseline of its architecture (x86-64, generic ARM), so a wider set is
// used only when the machine running the program reports it: a stage asks
// once, when it is prepared, and keeps the kernel it picked. Every kernel
// gives exactly the bits of the baseline one (no fused multiply-add, the
// same order of operations), so a mix renders the same on every machine.

// A kernel compiled for a set: the function's code may use it, the rest of
// the program not. Where the build cannot target the set the kernel is
// compiled for the baseline (and never picked: available() says no), and
// where the set is the baseline itself (NEON on AArch64) nothing is added.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DRAVEL_TARGET_AVX2 __attribute__ ((target ("avx2")))
#else
#define DRAVEL_TARGET_AVX2
#endif
#if defined(__arm__) && ! defined(__ARM_NEON) && defined(__GNUC__) && ! defined(__clang__)
#define DRAVEL_TARGET_NEON __attribute__ ((target ("fpu=neon")))
#else
#define DRAVEL_TARGET_NEON
#endif

namespace drv::simd
{
enum class Isa
{
    baseline, // SSE2 on x86-64, whatever the compiler may assume elsewhere
    avx2,     // x86-64 with AVX2
    neon,     // ARM with NEON (every AArch64 machine)
};

// Whether this build has a kernel for the set and this machine can run it.
bool available (Isa isa);

// The widest available set, detected once.
Isa best();

const char* name (Isa isa);
} // namespace drv::simd
