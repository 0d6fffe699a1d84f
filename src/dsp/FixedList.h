#pragma once
// An event list with a fixed capacity and a count: nothing allocates on the
// audio thread, and a full list drops new entries.

#include <cstdint>

namespace drv
{
template <typename T, int Capacity>
struct FixedList
{
    T items[static_cast<unsigned> (Capacity)] {};
    int32_t count = 0;

    static constexpr int capacity = Capacity;

    bool full() const { return count >= Capacity; }
    bool empty() const { return count == 0; }
    void clear() { count = 0; }

    T& operator[] (int32_t i) { return items[i]; }
    const T& operator[] (int32_t i) const { return items[i]; }
    T& front() { return items[0]; }
    T& back() { return items[count - 1]; }
    const T& back() const { return items[count - 1]; }

    // False (and nothing stored) when the list is full.
    bool push (const T& item)
    {
        if (full())
            return false;
        items[count++] = item;
        return true;
    }

    // Order-keeping removal of the first entry (for time-ordered queues).
    void popFront()
    {
        for (int32_t i = 1; i < count; ++i)
            items[i - 1] = items[i];
        --count;
    }

    // Constant-time removal: the last entry moves into slot i, so a caller
    // walking the list examines slot i again.
    void removeSwapLast (int32_t i)
    {
        items[i] = items[count - 1];
        --count;
    }
};
} // namespace drv
