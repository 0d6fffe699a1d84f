#pragma once
// Every host-visible parameter in one row: identifier, name, range, default,
// text form and the field of the engine's record it fills. The parameter
// layout, the cache that fills the record and the tests all read this one
// table, so a parameter is described in one place. The row order is the order
// hosts see, and it never changes: hosts store automation by position too.

#include "dsp/Params.h"
#include "params/ParamIds.h"

#include <string>
#include <string_view>
#include <vector>

namespace drv
{
enum class ParamKind
{
    number, // a float in [start, end], stepped by interval (0: continuous)
    choice, // an index into choices
    toggle  // off or on
};

// How a number reads as text.
enum class ParamText
{
    percent,
    integer,
    decibel
};

struct ParamRow
{
    const char* id;
    const char* name; // UTF-8, as hosts show it in every language
    ParamKind kind;
    float start;
    float end;
    float interval;
    float defaultValue; // in the parameter's own unit: choice index, 0/1 for a toggle
    ParamText text;     // numbers only
    std::vector<std::string> choices;
    // Stores a raw value into the engine's record, in the engine's unit; null
    // for the parameters the engine does not read (feed and recorder).
    void (*fill) (Params& record, float raw);
    // The section the parameter's control sits on; null for the header and
    // the centre dial, which hosts list at the top. A section's rows follow
    // one another, so grouping leaves the order hosts index unchanged.
    const ParamSection* section = nullptr;
};

const std::vector<ParamRow>& paramTable();
} // namespace drv
