#pragma once
// The processor's cached pointers to the parameter tree's raw values, one per
// row of the parameter table that fills the engine's record, and the
// conversion into the per-block record. The message thread builds the cache
// once; the audio thread only loads through it.

#include "dsp/Params.h"

#include <atomic>
#include <functional>
#include <vector>

namespace drv
{
struct ParamCache
{
    // lookup returns the tree's raw value pointer for an identifier, or null.
    void build (const std::function<std::atomic<float>* (const char*)>& lookup);

    struct Slot
    {
        std::atomic<float>* value; // null when the tree lacks the identifier
        void (*fill) (Params& record, float raw);
    };
    std::vector<Slot> slots;
};

// Fills every field from the cache; a null slot keeps the record's value.
void fillParams (Params& p, const ParamCache& cache);
} // namespace drv
