#pragma once
// The instruction sets a stage may run its wide kernels on. The build targets
// the baseline of its architecture (x86-64, generic ARM), so a wider set is
// used only when the machine running the program reports it: a stage asks
// once, when it is prepared, and keeps the kernel it picked. Every kernel
// gives exactly the bits of the baseline one (no fused multiply-add, the
// same order of operations), so a mix renders the same on every machine.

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
