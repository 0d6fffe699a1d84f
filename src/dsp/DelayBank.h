#pragma once
// N delay lines of one power-of-two length that advance together: one write
// index for all, and each frame's N samples side by side. Reads and writes
// give exactly what N separate DelayLines would; the lines of a stage that
// all move on every sample share the index work and the cache lines.
// Sized in prepare (message thread), never again while audio runs.

#include "dsp/DelayLine.h"
#include "dsp/Pair.h"
#include "dsp/SincTable.h"
#include "dsp/simd/Lanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace drv
{
// Both channels of a stereo frame sequence through the 8-tap windowed sinc
// (SincTable.h): first is the oldest tap's frame, w the weights. Two sums of
// four lanes, each started from zero and each weight doubled for its
// frame's left and right sample: `even` takes frames 0-1 and then 4-5, `odd`
// frames 2-3 and then 6-7; the fold then adds each frame's partial sums.
inline void sincReadPair (const float* first, const float* w, float (&out)[2])
{
    static_assert (SincTable::taps == 8, "eight taps are four loads of two frames");
    simd::Floats4 early, late, f01, f23, f45, f67;
    simd::load (early, w);
    simd::load (late, w + 4);
    simd::load (f01, first);
    simd::load (f23, first + 4);
    simd::load (f45, first + 8);
    simd::load (f67, first + 12);
    const simd::Floats4 even = (0.0f + f01 * __builtin_shufflevector (early, early, 0, 0, 1, 1))
                               + f45 * __builtin_shufflevector (late, late, 0, 0, 1, 1);
    const simd::Floats4 odd = (0.0f + f23 * __builtin_shufflevector (early, early, 2, 2, 3, 3))
                              + f67 * __builtin_shufflevector (late, late, 2, 2, 3, 3);
    const simd::Floats4 both = even + odd;
    const simd::Floats4 sum = both + __builtin_shufflevector (both, both, 2, 3, 2, 3);
    out[0] = sum[0];
    out[1] = sum[1];
}

template <size_t N>
class DelayBank
{
public:
    void allocate (double minimumSize)
    {
        const int32_t size = pow2AtLeast (minimumSize);
        // Frames past the ring: copies of its first ones, so the newer
        // samples of an interpolated read never wrap.
        buffer.assign (static_cast<size_t> (size + guard) * N, 0.0f);
        mask = size - 1;
        writeIndex = 0;
    }

    int32_t size() const { return mask + 1; }
    int32_t index() const { return writeIndex; }
    const float* frames() const { return buffer.data(); } // frame f at frames() + f · N

    // The ring and its write index as plain values, for a block loop to keep
    // in registers where the bank's own fields would be reloaded after every
    // store to a float; hand it back with moveTo().
    struct Cursor
    {
        float* buffer;
        int32_t index, mask;

        // The frame at the write index, then one step on.
        void write (const float (&frame)[N])
        {
            float* at = buffer + static_cast<size_t> (index) * N;
            for (size_t c = 0; c < N; ++c)
                at[c] = frame[c];
            if (index < guard)
                for (size_t c = 0; c < N; ++c)
                    at[static_cast<size_t> (mask + 1) * N + c] = frame[c];
            index = (index + 1) & mask;
        }

        // As DelayBank::frame.
        const float* frame (int32_t whole) const { return buffer + static_cast<size_t> ((index - whole) & mask) * N; }
    };

    Cursor cursor() { return { buffer.data(), writeIndex, mask }; }
    void moveTo (const Cursor& c) { writeIndex = c.index; }

    // The frame at the write index, then one step on. As with a DelayLine,
    // once it is written a delay of d reads the frame written d − 1 before it.
    void write (const float (&frame)[N])
    {
        Cursor c = cursor();
        c.write (frame);
        moveTo (c);
    }

    // A stereo frame straight from its pair.
    void write (Pair frame)
    {
        static_assert (N == 2, "a pair is a frame of two lines");
        float* at = buffer.data() + static_cast<size_t> (writeIndex) * 2;
        frame.store (at);
        if (writeIndex < guard)
            frame.store (at + static_cast<size_t> (mask + 1) * 2);
        writeIndex = (writeIndex + 1) & mask;
    }

    // n frames (at most the ring) in a row, as n single writes leave them.
    void write (const float* frames, int32_t n)
    {
        writeRun (n, [frames] (int32_t from, int32_t count, float* to)
                  { std::copy (frames + static_cast<size_t> (from) * N, frames + static_cast<size_t> (from + count) * N, to); });
    }

    // n stereo frames (at most the ring) from one array per channel.
    void write (const float* left, const float* right, int32_t n)
    {
        static_assert (N == 2, "two channels are a frame of two lines");
        writeRun (n,
                  [left, right] (int32_t from, int32_t count, float* to)
                  {
                      for (int32_t i = 0; i < count; ++i)
                      {
                          to[2 * i] = left[from + i];
                          to[2 * i + 1] = right[from + i];
                      }
                  });
    }

    float read (int channel, int32_t delay) const { return at (writeIndex - delay, channel); }

    // Replaces the frame a read at `delay` (1 or more) returns.
    void rewrite (int32_t delay, Pair frame)
    {
        static_assert (N == 2, "a pair is a frame of two lines");
        const int32_t i = (writeIndex - delay) & mask;
        frame.store (buffer.data() + static_cast<size_t> (i) * 2);
        if (i < guard)
            frame.store (buffer.data() + static_cast<size_t> (i + mask + 1) * 2);
    }

    float readFractional (int channel, float delay) const { return readFractional (channel, DelayLine::split (delay)); }

    // Linear interpolation as in DelayLine::readFractional.
    float readFractional (int channel, DelayLine::Split delay) const
    {
        const float* older = frame (delay.whole) + channel;
        const float a = older[0];
        const float b = older[N];
        return a + (b - a) * delay.t;
    }

    // The frame written whole − 1 before the newest, followed by the frame
    // after it even at the end of the ring.
    const float* frame (int32_t whole) const
    {
        return buffer.data() + static_cast<size_t> ((writeIndex - whole) & mask) * N;
    }

    // Every channel at one fractional delay through the 8-tap windowed sinc
    // (SincTable.h): what the read gives back keeps its treble, so a moved
    // read changes timing and not tone. A whole delay reads exactly.
    void readWideband (DelayLine::Split delay, float (&out)[N]) const
    {
        if (delay.t == 0.0f)
        {
            for (size_t c = 0; c < N; ++c)
                out[c] = at (writeIndex - delay.whole, static_cast<int> (c));
            return;
        }
        const auto& w = sincTable.weights (delay.t);
        const float* first = buffer.data()
                             + static_cast<size_t> ((writeIndex - delay.whole - SincTable::before) & mask) * N;
        if constexpr (N == 2)
        {
            sincReadPair (first, w.data(), out);
            return;
        }
        for (size_t c = 0; c < N; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < SincTable::taps; ++k)
                sum += w[static_cast<size_t> (k)] * first[static_cast<size_t> (k) * N + c];
            out[c] = sum;
        }
    }

private:
    static constexpr int32_t guard = SincTable::taps - 1;

    // n frames from the write index on; place (from, count, to) stores the
    // run's frames from..from + count − 1 at to. The guard copies follow
    // whenever the run touched the ring's first frames.
    template <typename Place>
    void writeRun (int32_t n, Place place)
    {
        const int32_t size = mask + 1;
        const int32_t untilEnd = std::min (n, size - writeIndex);
        place (0, untilEnd, buffer.data() + static_cast<size_t> (writeIndex) * N);
        place (untilEnd, n - untilEnd, buffer.data());
        if (writeIndex < guard || untilEnd < n)
            std::copy (buffer.data(), buffer.data() + static_cast<size_t> (std::min (guard, size)) * N,
                       buffer.data() + static_cast<size_t> (size) * N);
        writeIndex = (writeIndex + n) & mask;
    }

    float at (int32_t index, int channel) const
    {
        return buffer[static_cast<size_t> (index & mask) * N + static_cast<size_t> (channel)];
    }

    std::vector<float> buffer = std::vector<float> ((1 + guard) * N, 0.0f); // one frame and its copies
    int32_t writeIndex = 0;
    int32_t mask = 0;
};
} // namespace drv
