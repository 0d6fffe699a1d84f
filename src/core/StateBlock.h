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
//
// A preset block (the factory presets as hosts list them: LV2 presets in the
// bundle, .vstpreset files) is the same wrapper with the root attribute
// forval="1", the preset's index and only the preset's own values. A host
// restores a preset as a whole state; the flag tells the processor to apply it
// as DRAVEL's preset box does, leaving what presets keep (level, mix, loop bus,
// recorder, freeze button, feed mixer), the feed and the custom groove as they
// are.

#include "dsp/DnaPattern.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace drv
{
// The root element of every state block: the parameter tree's type.
inline constexpr const char* stateRootType = "DRAVEL";

struct SavedState
{
    std::vector<std::pair<juce::String, float>> values; // "PARAM" id and value, in block order, ids unique
    int presetIndex = -1;                               // -1 also when the block names none
    juce::StringArray feedFiles;
    std::optional<DnaPattern> customGroove;
    bool presetOnly = false; // forval="1"
};

// rootType is the parameter tree's type; maxPreset the highest preset index.
std::optional<SavedState> readStateBlock (const void* data, int sizeInBytes, const juce::String& rootType, int maxPreset);

// The preset block of factory preset `index` (0 … numPresets - 1).
juce::MemoryBlock presetStateBlock (int index);
} // namespace drv
