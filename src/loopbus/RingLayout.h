#pragma once
// The Krullan ring file, byte by byte. Every participant on the computer maps
// the same file: four channel slots, each a 64-byte header and a ring of
// 20 seconds of 48 kHz stereo float frames. Values are little-endian (the
// native order of every supported processor).
//
// Slot header: magic "KRLN" (uint32), the constant 1 (uint32), framesWritten
// (uint64; frame k lives in ring entry k mod ringFrames), heartbeatMs (int64,
// wall clock at the end of the writer's last sending block), 40 zero bytes.
//
// Crossing processes: a writer stores a frame's 8 bytes first and then
// framesWritten (release), so every entry below the count a reader loads
// (acquire) is complete. Header fields are accessed as lock-free atomics, which
// work on memory shared between processes.

#include <atomic>
#include <cstdint>

namespace drv::ring
{
constexpr uint32_t magic = 0x4B524C4E; // "KRLN"; "NLRK" in file order
constexpr uint32_t layoutVersion = 1;
constexpr int numSlots = 4;
constexpr uint64_t headerBytes = 64;
constexpr uint64_t ringFrames = 960000;
constexpr uint64_t slotBytes = headerBytes + ringFrames * 2 * sizeof (float);
constexpr uint64_t fileBytes = numSlots * slotBytes;
constexpr double busRate = 48000.0;

static_assert (slotBytes == 7680064 && fileBytes == 30720256);
#if defined(__BYTE_ORDER__)
static_assert (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the ring file is little-endian");
#endif

inline uint8_t* slot (uint8_t* base, int channel) { return base + static_cast<uint64_t> (channel) * slotBytes; }
inline const uint8_t* slot (const uint8_t* base, int channel) { return base + static_cast<uint64_t> (channel) * slotBytes; }

namespace detail
{
template <typename T>
std::atomic<T>& at (uint8_t* p)
{
    static_assert (sizeof (std::atomic<T>) == sizeof (T) && std::atomic<T>::is_always_lock_free);
    return *reinterpret_cast<std::atomic<T>*> (p);
}

template <typename T>
const std::atomic<T>& at (const uint8_t* p)
{
    static_assert (sizeof (std::atomic<T>) == sizeof (T) && std::atomic<T>::is_always_lock_free);
    return *reinterpret_cast<const std::atomic<T>*> (p);
}
} // namespace detail

inline uint32_t slotMagic (const uint8_t* s) { return detail::at<uint32_t> (s).load (std::memory_order_acquire); }
inline uint32_t slotVersion (const uint8_t* s) { return detail::at<uint32_t> (s + 4).load (std::memory_order_acquire); }

inline uint64_t framesWritten (const uint8_t* s) { return detail::at<uint64_t> (s + 8).load (std::memory_order_acquire); }
inline void storeFramesWritten (uint8_t* s, uint64_t n) { detail::at<uint64_t> (s + 8).store (n, std::memory_order_release); }

inline int64_t heartbeatMs (const uint8_t* s) { return detail::at<int64_t> (s + 16).load (std::memory_order_acquire); }
inline void storeHeartbeatMs (uint8_t* s, int64_t ms) { detail::at<int64_t> (s + 16).store (ms, std::memory_order_release); }

// The stereo pair of ring entry frame mod ringFrames.
inline float* entry (uint8_t* s, uint64_t frame)
{
    return reinterpret_cast<float*> (s + headerBytes + (frame % ringFrames) * 2 * sizeof (float));
}
inline const float* entry (const uint8_t* s, uint64_t frame)
{
    return reinterpret_cast<const float*> (s + headerBytes + (frame % ringFrames) * 2 * sizeof (float));
}

// Gives every slot without the magic its header (magic, 1, counters zero) and
// leaves initialised slots exactly as found. False, touching nothing, when the
// mapping is missing or shorter than the file.
bool initialiseSlots (uint8_t* base, uint64_t size);

// Writes to every page of the mapping without changing a byte (an atomic add
// of 0 per page, safe against another writer storing there at the same time),
// so the pages are mapped writable now, on the calling thread, and the audio
// thread's first stores into each slot take no page fault.
void touchForWriting (uint8_t* base, uint64_t size);
} // namespace drv::ring
