#pragma once
// Randomise: new values for one group of parameters, drawn uniformly inside
// limits that keep the sound musical. The table in Randomise.cpp is the one
// place those limits live. Pure and deterministic for a given source of
// uniform numbers; the processor supplies the framework's system generator.

#include "params/Presets.h"

#include <functional>
#include <string_view>
#include <vector>

namespace drv
{
enum class RandomKind
{
    continuous, // uniform in [low, high]
    index       // whole numbers low … high, each equally likely (choices and switches)
};

struct RandomLimit
{
    const char* group; // the section it belongs to; "allt" rolls every row
    const char* id;
    RandomKind kind;
    float low;
    float high;
};

const std::vector<RandomLimit>& randomLimits();

// "svang", "andning", "kast", "rum", "frost", "matning" or "allt".
bool isRandomGroup (std::string_view group);

// uniform returns numbers in [0, 1). An unknown group gives an empty list.
std::vector<ParamValue> randomise (std::string_view group, const std::function<float()>& uniform);
} // namespace drv
