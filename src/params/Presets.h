#pragma once
// The 48 factory presets: six families of musical character, each expanded
// into eight named variants by a small deterministic variation, a key per
// variant and a few rules. The list is computed once, on first use, from
// integer hashing and single-precision arithmetic only, so it is identical on
// every run and every machine. Any thread may read it; the first caller builds
// it and concurrent first callers wait for that one build.

#include "params/ParamIds.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace drv
{
// One parameter setting: identifier and raw value in the parameter's own unit
// (choice index, 0/1 for switches).
struct ParamValue
{
    const char* id;
    float value;
};

struct Preset
{
    std::string family; // UTF-8
    std::string name;   // UTF-8
    std::vector<ParamValue> values; // the same 22 identifiers, in the same order, for every preset
};

constexpr int numPresetFamilies = 6;
constexpr int presetsPerFamily = 8;
constexpr int numPresets = numPresetFamilies * presetsPerFamily;

// Index = family · 8 + variant.
const std::vector<Preset>& presets();

// Index of the preset with exactly this name, or -1.
int findPreset (std::string_view name);

// Parameters a preset leaves alone: level, mix, the loop bus, the recorder,
// the freeze button and the feed mixer.
constexpr std::array<std::string_view, 10> presetKeepIds {
    ids::ut,      ids::mix,     ids::slinga,  ids::slingakanal, ids::guldmin,
    ids::avfrost, ids::matning, ids::byte,    ids::overgang,    ids::variation
};

bool isKeptByPresets (std::string_view id);
} // namespace drv
