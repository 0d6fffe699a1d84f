// The state-block reader on arbitrary bytes, both as they come and as the
// text inside a correct wrapper (which reaches the XML checks far more often).

#include "FuzzSupport.h"
#include "core/StateBlock.h"
#include "params/Presets.h"

#include <cmath>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

namespace
{
void check (const std::optional<drv::SavedState>& state)
{
    if (! state)
        return;
    for (const auto& [id, value] : state->values)
        fuzzsupport::require (std::isfinite (value));
    fuzzsupport::require (state->presetIndex >= -1 && state->presetIndex < drv::numPresets);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    check (drv::readStateBlock (data, static_cast<int> (size), "DRAVEL", drv::numPresets - 1));

    std::vector<uint8_t> wrapped { 'V', 'C', '2', '!' };
    for (int shift = 0; shift < 32; shift += 8)
        wrapped.push_back (static_cast<uint8_t> (size >> shift));
    wrapped.insert (wrapped.end(), data, data + size);
    wrapped.push_back (0);
    check (drv::readStateBlock (wrapped.data(), static_cast<int> (wrapped.size()), "DRAVEL", drv::numPresets - 1));
    return 0;
}
