#pragma once
// An owned, read-write mapping of the ring file. The engine holds one for the
// life of the processor; destroying it unmaps the region and closes the file.
// The app side makes it from the file (RingFile.h); tests can back it with plain
// memory.

#include <cstdint>

namespace drv
{
class RingMapping
{
public:
    virtual ~RingMapping() = default;
    virtual uint8_t* data() const noexcept = 0;
    virtual uint64_t size() const noexcept = 0;
};
} // namespace drv
