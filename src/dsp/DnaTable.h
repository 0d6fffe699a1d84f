#pragma once
// The built-in groove patterns ("groove DNA") and the choice of the block's
// pattern from the `dna` index.

#include "dsp/DnaPattern.h"

#include <cstdint>

namespace trb
{
struct DnaEntry
{
    const char* name; // the choice text of the `dna` parameter
    DnaPattern pattern;
};

constexpr int numBuiltInDna = 7;
extern const DnaEntry dnaTable[numBuiltInDna];
} // namespace trb

namespace drv
{
// `dna` choice 7, "EGEN": the user's pattern.
constexpr int32_t customDnaIndex = 7;

// The block's pattern: the custom one unchanged for "EGEN"; otherwise the
// built-in one (an index outside 0 … 7 counts as 0) with the downbeat offsets
// and the on-beat ghosts forced to 0.
DnaPattern blockPattern (int32_t dna, const DnaPattern& custom);
} // namespace drv
