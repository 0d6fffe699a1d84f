// The groove extractor on an arbitrary file: it refuses it with a reason, or
// delivers a pattern whose every value is finite and in its range.

#include "FuzzSupport.h"
#include "core/PluginProcessor.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzsupport::asFile (data, size);
    const auto result = DravelProcessor::analyseGrooveFile (file, [] { return false; });
    if (result.failure.isNotEmpty())
        return 0;
    const auto& pattern = result.analysis.pattern;
    for (int i = 0; i < 16; ++i)
    {
        fuzzsupport::require (std::isfinite (pattern.offset[i]) && std::abs (pattern.offset[i]) <= 1.0f);
        fuzzsupport::require (pattern.velocity[i] >= 0.0f && pattern.velocity[i] <= 1.0f);
        fuzzsupport::require (pattern.ghost[i] >= 0.0f && pattern.ghost[i] <= 1.0f);
    }
    return 0;
}
