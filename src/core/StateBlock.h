#pragma once
// Reading the processor's saved state block: the framework's binary XML
// wrapper ("VC2!", a little-endian length, the XML text, a zero byte) around
// the parameter tree with the attributes "preset", "matningsfiler" and "egen".
//
// The reader is all-or-nothing: it checks the whole block before the caller
// changes anything, so a truncated, corrupt or foreign block is refused as a
// unit and never read past its end. Missing parameters or attributes are not
// errors (an older version wrote the block); unknown ones are skipped (a newer
// version did).

#include "dsp/DnaPattern.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace drv
{
struct SavedState
{
    std::vector<std::pair<juce::String, float>> values; // "PARAM" id and value, in block order, ids unique
    int presetIndex = -1;                               // -1 also when the block names none
    juce::StringArray feedFiles;
    std::optional<DnaPattern> customGroove;
};

// rootType is the parameter tree's type; maxPreset the highest preset index.
std::optional<SavedState> readStateBlock (const void* data, int sizeInBytes, const juce::String& rootType, int maxPreset);
} // namespace drv
