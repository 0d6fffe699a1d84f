#pragma once
// A seqlock: hands a small trivially copyable value from writer threads to a
// reader without the reader ever blocking or waiting, and without a data race.
//
// A writer makes the sequence odd, stores the value word by word and makes the
// sequence even again. A reader copies the words between two looks at the
// sequence and keeps the copy only when the sequence was even and unchanged,
// so a kept copy is always one complete written value; otherwise it tries
// again later. Every word is an atomic: release stores on the writer side,
// acquire loads on the reader side, so neither a second look at the sequence
// nor an odd sequence can be reordered past a word (and ThreadSanitizer sees
// only atomics).
//
// write() is for one writer at a time (the audio thread's snapshot) and never
// waits; writeShared() lets several writers take turns, waiting for each
// other but never for the reader.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace drv
{
template <typename T>
class Seqlock
{
public:
    static_assert (std::is_trivially_copyable_v<T>, "copied word by word");
    static_assert (sizeof (T) % sizeof (uint32_t) == 0, "the value is whole words");

    // The one writer thread; never waits.
    void write (const T& value) noexcept
    {
        const uint32_t even = sequence.load (std::memory_order_relaxed);
        sequence.store (even + 1, std::memory_order_relaxed);
        storeWords (value);
        sequence.store (even + 2, std::memory_order_release);
    }

    // Several writer threads, none of them the audio thread: each waits while
    // another one writes.
    void writeShared (const T& value) noexcept
    {
        uint32_t even = sequence.load (std::memory_order_relaxed);
        for (;;)
        {
            if ((even & 1u) == 0
                && sequence.compare_exchange_weak (even, even + 1, std::memory_order_acquire, std::memory_order_relaxed))
                break;
            std::this_thread::yield();
            even = sequence.load (std::memory_order_relaxed);
        }
        storeWords (value);
        sequence.store (even + 2, std::memory_order_release);
    }

    // The reader thread: one attempt. On success `value` holds a complete
    // written value and `version` the even sequence it was written under;
    // false, with `value` untouched, while a write overlaps.
    bool read (T& value, uint32_t& version) const noexcept
    {
        const uint32_t before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;
        uint32_t copy[numWords];
        for (size_t i = 0; i < numWords; ++i)
            copy[i] = words[i].load (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) != before)
            return false;
        std::memcpy (&value, copy, sizeof (T));
        version = before;
        return true;
    }

    // Any thread: the sequence now; even and unchanged means nothing new was written.
    uint32_t version() const noexcept { return sequence.load (std::memory_order_acquire); }

private:
    static constexpr size_t numWords = sizeof (T) / sizeof (uint32_t);

    void storeWords (const T& value) noexcept
    {
        uint32_t copy[numWords];
        std::memcpy (copy, &value, sizeof (T));
        // Release stores: a reader that sees any of them also sees the odd sequence.
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (copy[i], std::memory_order_release);
    }

    // Written by the writer(s), read by the reader.
    std::atomic<uint32_t> sequence { 0 };
    std::atomic<uint32_t> words[numWords] {};
};
} // namespace drv
