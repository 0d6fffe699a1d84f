#pragma once
// Power-of-two ring of floats. Read after write: once the current sample is
// written, a delay of d returns the sample written d − 1 samples before it.
// The buffer is sized in prepare (message thread) and never again while audio
// runs.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace drv
{
// The smallest power of two not below x (at least 1).
inline int32_t pow2AtLeast (double x)
{
    int32_t size = 1;
    while (size < x)
        size <<= 1;
    return size;
}

class DelayLine
{
public:
    // Allocates pow2 ≥ minimumSize samples, zeroed, write index 0.
    void allocate (double minimumSize)
    {
        buffer.assign (static_cast<size_t> (pow2AtLeast (minimumSize)), 0.0f);
        mask = static_cast<int32_t> (buffer.size()) - 1;
        writeIndex = 0;
    }

    void clear()
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    int32_t size() const { return mask + 1; }

    void write (float x)
    {
        buffer[static_cast<size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    float read (int32_t delay) const { return buffer[static_cast<size_t> ((writeIndex - delay) & mask)]; }

    // write (x[k]) for k < n, in at most two plain copies (n ≤ size).
    void writeBlock (const float* x, int32_t n)
    {
        const auto at = static_cast<size_t> (writeIndex);
        const size_t head = std::min (static_cast<size_t> (n), buffer.size() - at);
        std::copy_n (x, head, buffer.begin() + static_cast<std::ptrdiff_t> (at));
        std::copy_n (x + head, static_cast<size_t> (n) - head, buffer.begin());
        writeIndex = (writeIndex + n) & mask;
    }

    // out[k] = read (delay − k) for k < n, oldest first: the same samples as
    // reading one by one, in at most two plain copies (0 < n ≤ delay ≤ size).
    void copyOldestFirst (int32_t delay, int32_t n, float* out) const
    {
        const auto first = static_cast<size_t> ((writeIndex - delay) & mask);
        const size_t head = std::min (static_cast<size_t> (n), buffer.size() - first);
        std::copy_n (buffer.begin() + static_cast<std::ptrdiff_t> (first), head, out);
        std::copy_n (buffer.begin(), static_cast<size_t> (n) - head, out + head);
    }

    // A fractional delay split into its ceiling and the weight of the newer
    // of the two samples around it. Stages whose delay holds for a whole
    // block split it once per block.
    struct Split
    {
        int32_t whole = 0;
        float t = 0.0f;
    };

    static Split split (float delay)
    {
        // The ceiling by truncation and one comparison: exact, and cheaper
        // than std::ceil where the target has no rounding instruction.
        auto whole = static_cast<int32_t> (delay);
        if (static_cast<float> (whole) < delay)
            ++whole;
        return { whole, static_cast<float> (whole) - delay };
    }

    // Linear interpolation between the two samples around writeIndex − delay.
    // The integer and fractional parts are split before the subtraction so
    // long lines keep their sub-sample precision.
    float readFractional (float delay) const { return readFractional (split (delay)); }

    float readFractional (Split delay) const
    {
        const int32_t i = writeIndex - delay.whole;
        const float a = buffer[static_cast<size_t> (i & mask)];
        const float b = buffer[static_cast<size_t> ((i + 1) & mask)];
        return a + (b - a) * delay.t;
    }

private:
    std::vector<float> buffer = std::vector<float> (1, 0.0f);
    int32_t writeIndex = 0;
    int32_t mask = 0;
};
} // namespace drv
