#pragma once
// The macro meter's bars name the same sections as the cards, with the titles
// the parameter table groups the parameters under.

#include "params/ParamIds.h"

namespace sections
{
// The macro meter's bars, in bar order.
inline constexpr const char* meter[] { drv::section::svang.name, drv::section::andning.name, drv::section::kast.name,
                                       drv::section::rum.name, drv::section::slinga.name };
} // namespace sections
