#pragma once
// A ring "file" in plain memory, zeroed like a freshly created one, for tests of
// the writer and the layout without touching the disk.

#include "loopbus/RingLayout.h"
#include "loopbus/RingMapping.h"

#include <cstring>
#include <memory>
#include <vector>

namespace testing_ring
{
class MemoryRing final : public drv::RingMapping
{
public:
    explicit MemoryRing (uint64_t bytes = drv::ring::fileBytes)
        : words ((bytes + 7) / 8), bytesUsed (bytes)
    {
    }

    uint8_t* data() const noexcept override { return reinterpret_cast<uint8_t*> (const_cast<uint64_t*> (words.data())); }
    uint64_t size() const noexcept override { return bytesUsed; }

    uint8_t* slot (int c) const { return drv::ring::slot (data(), c); }

private:
    std::vector<uint64_t> words; // 8-byte aligned, like a page-aligned mapping
    uint64_t bytesUsed;
};

} // namespace testing_ring
