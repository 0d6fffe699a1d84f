// The input's first steps over a chunk (InputFront.h), compiled for each
// instruction set; Engine::prepare picks one. The same operations in the same
// order on every set: every kernel gives the same bits.

#include "dsp/InputFront.h"

namespace drv
{
DRAVEL_KERNELS (inputFrontKernels, InputFront::run, (const InputFront& f, const InputFront::Chunk& c, int n),
                (f, c, n))
} // namespace drv
