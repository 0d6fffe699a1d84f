#pragma once
// The processor's cached pointers to the parameter tree's raw values, one per
// identifier of the table below, and the conversion into the per-block record.
// Message thread builds the cache once; the audio thread only loads through it.

#include "dsp/Params.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace drv
{
struct ParamCache
{
    static constexpr int size = 32;
    static const std::array<const char*, size> ids;

    // lookup returns the tree's raw value pointer for an identifier, or null.
    void build (const std::function<std::atomic<float>* (const char*)>& lookup);

    std::vector<std::atomic<float>*> slots;
};

// Raw-value conversions, shared by the processor and anyone turning raw
// parameter values into the engine's units.
int32_t truncatedIndex (float raw);
int32_t loopChannelFromRaw (float raw);
float outGainFromDb (float db);

// Fills every field from the cache; a null slot keeps the record's value.
void fillParams (Params& p, const ParamCache& cache);
} // namespace drv
