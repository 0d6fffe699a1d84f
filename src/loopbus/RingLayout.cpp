#include "loopbus/RingLayout.h"

namespace drv::ring
{
bool initialiseSlots (uint8_t* base, uint64_t size)
{
    if (base == nullptr || size < fileBytes)
        return false;

    for (int c = 0; c < numSlots; ++c)
    {
        uint8_t* s = slot (base, c);
        if (slotMagic (s) == magic)
            continue;
        // Counters first, then magic and version in one 8-byte store: a reader
        // that sees the magic also sees the zeroed counters.
        storeFramesWritten (s, 0);
        storeHeartbeatMs (s, 0);
        const uint64_t tag = magic | (static_cast<uint64_t> (layoutVersion) << 32);
        detail::at<uint64_t> (s).store (tag, std::memory_order_release);
    }
    return true;
}

void touchForWriting (uint8_t* base, uint64_t size)
{
    // No page is smaller than this on the supported processors; a larger page
    // is simply touched several times.
    constexpr uint64_t smallestPage = 4096;
    for (uint64_t offset = 0; offset + sizeof (uint32_t) <= size; offset += smallestPage)
        detail::at<uint32_t> (base + offset).fetch_add (0, std::memory_order_relaxed);
}
} // namespace drv::ring
