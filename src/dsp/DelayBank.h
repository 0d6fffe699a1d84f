#pragma once
// N delay lines of one power-of-two length that advance together: one write
// index for all, and each frame's N samples side by side. Reads and writes
// give exactly what N separate DelayLines would; the lines of a stage that
// all move on every sample share the index work and the cache lines.
// Sized in prepare (message thread), never again while audio runs.

#include "dsp/DelayLine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drv
{
template <size_t N>
class DelayBank
{
public:
    void allocate (double minimumSize)
    {
        const int32_t size = pow2AtLeast (minimumSize);
        buffer.assign (static_cast<size_t> (size) * N, 0.0f);
        mask = size - 1;
        writeIndex = 0;
    }

    int32_t size() const { return mask + 1; }

    // The frame at the write index, then one step on. As with a DelayLine,
    // once it is written a delay of d reads the frame written d − 1 before it.
    void write (const float (&frame)[N])
    {
        float* at = buffer.data() + static_cast<size_t> (writeIndex) * N;
        for (size_t c = 0; c < N; ++c)
            at[c] = frame[c];
        writeIndex = (writeIndex + 1) & mask;
    }

    float read (int channel, int32_t delay) const { return at (writeIndex - delay, channel); }

    float readFractional (int channel, float delay) const { return readFractional (channel, DelayLine::split (delay)); }

    // Linear interpolation as in DelayLine::readFractional.
    float readFractional (int channel, DelayLine::Split delay) const
    {
        const int32_t i = writeIndex - delay.whole;
        const float a = at (i, channel);
        const float b = at (i + 1, channel);
        return a + (b - a) * delay.t;
    }

private:
    float at (int32_t index, int channel) const
    {
        return buffer[static_cast<size_t> (index & mask) * N + static_cast<size_t> (channel)];
    }

    std::vector<float> buffer = std::vector<float> (N, 0.0f);
    int32_t writeIndex = 0;
    int32_t mask = 0;
};
} // namespace drv
