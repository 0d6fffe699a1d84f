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
        // One frame more than the ring: a copy of frame 0, so the newer
        // sample of an interpolated read never wraps.
        buffer.assign (static_cast<size_t> (size + 1) * N, 0.0f);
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
        if (writeIndex == 0)
            for (size_t c = 0; c < N; ++c)
                at[static_cast<size_t> (mask + 1) * N + c] = frame[c];
        writeIndex = (writeIndex + 1) & mask;
    }

    float read (int channel, int32_t delay) const { return at (writeIndex - delay, channel); }

    float readFractional (int channel, float delay) const { return readFractional (channel, DelayLine::split (delay)); }

    // Linear interpolation as in DelayLine::readFractional.
    float readFractional (int channel, DelayLine::Split delay) const
    {
        const float* older = buffer.data() + static_cast<size_t> ((writeIndex - delay.whole) & mask) * N
                             + static_cast<size_t> (channel);
        const float a = older[0];
        const float b = older[N];
        return a + (b - a) * delay.t;
    }

private:
    float at (int32_t index, int channel) const
    {
        return buffer[static_cast<size_t> (index & mask) * N + static_cast<size_t> (channel)];
    }

    std::vector<float> buffer = std::vector<float> (2 * N, 0.0f); // one frame and its copy
    int32_t writeIndex = 0;
    int32_t mask = 0;
};
} // namespace drv
