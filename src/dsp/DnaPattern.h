#pragma once
// A groove pattern: per sixteenth of a 4/4 bar, the timing offset (in
// sixteenths, positive = later), the velocity (0 … 1) and the ghost weight
// (0 … 1). Exactly 192 bytes, the unit saved as "egen".

#include <cstdint>

namespace trb
{
struct DnaPattern
{
    float offset[16] {};
    float velocity[16] {};
    float ghost[16] {};
};
static_assert (sizeof (DnaPattern) == 192, "DnaPattern is stored as 192 bytes");
} // namespace trb

namespace drv
{
using trb::DnaPattern;
}
