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

// DRAVEL_KERNELS (name, body, (Stage& s, int n), (s, n)) defines the
// KernelSet `name` of three functions that each call `body` (an always-inline
// function or a function defined in the same file) with every call inside it
// inlined, so the whole loop is compiled for the set. No fused multiply-add
// is enabled, so every kernel gives the bits of the baseline one.
#define DRAVEL_KERNELS(name, body, params, args) DRAVEL_KERNELS_EACH (name, body, body, body, params, args)

// The same with a body for each set, where one is written in the set's own
// instructions; it must still give the baseline body's bits.
#define DRAVEL_KERNELS_EACH(name, baselineBody, avx2Body, neonBody, params, args)        \
    namespace name##_isa                                                                 \
    {                                                                                    \
        [[gnu::flatten]] static void baseline params { baselineBody args; }             \
        [[gnu::flatten]] DRAVEL_TARGET_AVX2 static void avx2 params { avx2Body args; }  \
        [[gnu::flatten]] DRAVEL_TARGET_NEON static void neon params { neonBody args; }  \
    }                                                                                    \
    const ::drv::simd::KernelSet<void (*) params> name { name##_isa::baseline, name##_isa::avx2, name##_isa::neon };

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

// The set a stage asked for, or the baseline where the machine lacks it.
inline Isa usable (Isa isa) { return available (isa) ? isa : Isa::baseline; }

// A kernel as a stage holds it, with the set it was picked for, so a test
// can show that every stage of an engine runs the set the engine was
// prepared for.
template <class Kernel>
struct Picked
{
    Kernel run = nullptr;
    Isa isa = Isa::baseline;
};

// One block loop compiled for every set (see DRAVEL_KERNELS).
template <class Kernel>
struct KernelSet
{
    Kernel baseline, avx2, neon;

    // The set's kernel, the baseline one where the machine lacks the set.
    Picked<Kernel> pick (Isa isa) const
    {
        const Isa set = usable (isa);
        return { set == Isa::avx2 ? avx2 : set == Isa::neon ? neon : baseline, set };
    }
};

// The widest available set, detected once.
Isa best();

const char* name (Isa isa);
} // namespace drv::simd
