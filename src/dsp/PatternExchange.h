#pragma once
// Hands the custom groove from the threads that set it (message thread, state
// restore) to the audio thread without locks or waits on the audio side.
//
// One slot under a sequence counter: a writer makes the counter odd, stores
// the pattern and makes it even again. The audio thread copies the slot and
// keeps the copy only when the counter was even and unchanged across the
// copy; otherwise it keeps the pattern it already had and takes the new one
// at a later block. A copy is therefore always one complete published
// pattern, however quickly the writers publish. Writers wait for each other
// (never for the reader), so several threads may publish.

#include "dsp/DnaPattern.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace drv
{
class PatternExchange
{
public:
    // Writer side, any thread but the audio thread.
    void publish (const DnaPattern& pattern)
    {
        uint32_t even = sequence.load (std::memory_order_relaxed);
        for (;;)
        {
            if ((even & 1u) == 0 && sequence.compare_exchange_weak (even, even + 1, std::memory_order_acquire,
                                                                     std::memory_order_relaxed))
                break;
            std::this_thread::yield();
            even = sequence.load (std::memory_order_relaxed);
        }
        // Release stores: a reader that sees any of them also sees the odd count.
        uint32_t words[numWords];
        std::memcpy (words, &pattern, sizeof (words));
        for (int i = 0; i < numWords; ++i)
            slot[i].store (words[i], std::memory_order_release);
        sequence.store (even + 2, std::memory_order_release);
    }

    // Audio thread: refreshes `pattern` when a newer complete one is
    // published; answers whether it did. Never blocks.
    bool read (DnaPattern& pattern)
    {
        const uint32_t before = sequence.load (std::memory_order_acquire);
        if (before == taken || (before & 1u) != 0)
            return false;
        uint32_t words[numWords];
        // Acquire loads keep the second look at the counter after the copy.
        for (int i = 0; i < numWords; ++i)
            words[i] = slot[i].load (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) != before)
            return false;
        std::memcpy (&pattern, words, sizeof (words));
        taken = before;
        return true;
    }

private:
    static constexpr int numWords = static_cast<int> (sizeof (DnaPattern) / sizeof (uint32_t));
    static_assert (sizeof (DnaPattern) == numWords * sizeof (uint32_t), "the pattern is whole words");

    std::atomic<uint32_t> sequence { 0 };
    std::atomic<uint32_t> slot[numWords] {};
    uint32_t taken = 0; // audio thread only: the sequence of the pattern it holds
};
} // namespace drv
