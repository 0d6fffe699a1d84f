#include "dsp/GuldRecorder.h"

#include "dsp/simd/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace trb
{
namespace
{
// Recording length in minutes for each `guldmin` choice; a stray index is clamped.
int guldMinutes (int choice)
{
    static constexpr int minutes[] { 5, 10, 20 };
    return minutes[std::clamp (choice, 0, 2)];
}

template <typename T>
bool tryAssign (std::vector<T>& v, std::size_t n, const T& value)
{
    // The old buffer goes first so that the new one does not have to fit beside it.
    std::vector<T>().swap (v);
    try
    {
        v.assign (n, value);
        return true;
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    std::vector<T>().swap (v);
    return false;
}

// The run kernels compare floats in selects, which GCC turns into vector
// blends only when it may assume comparisons do not trap (the file is
// compiled so, see DravelPure.cmake); the values computed are the same.

// quantise() without branches, in two steps so that a run of frames can go
// through each side by side: clipped (a NaN stays NaN, then becomes 0), then
// rounded. (In one step GCC carries the clip's constants into the integers
// as three more blends.)
inline float clipLane (float x)
{
    float c = -1.0f > x ? -1.0f : x;
    c = 1.0f < c ? 1.0f : c;
    return c == c ? c : 0.0f;
}

inline int16_t roundLane (float c)
{
    constexpr double roundingShift = 6755399441055744.0;
    const double scaled = static_cast<double> (c) * 32767.0;
    return static_cast<int16_t> (static_cast<int32_t> ((scaled + roundingShift) - roundingShift));
}

// |x| as its bits, which order as the magnitudes do; a NaN (which never wins
// the plain form's comparison) counts as 0. Integers, unlike floats, may be
// compared in any order, so the compiler can take the largest side by side.
// The peak itself is never negative or NaN.
inline uint32_t magnitudeBits (float x)
{
    const uint32_t u = drv::simd::bitCast<uint32_t> (x) & 0x7fffffffu;
    return u > 0x7f800000u ? 0u : u;
}

inline void storeRunBody (int16_t* out, const float* left, const float* right, int n, float& peak)
{
    constexpr int chunk = 64;
    float clipped[2 * chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        for (int i = 0; i < m; ++i)
        {
            clipped[2 * i] = clipLane (left[start + i]);
            clipped[2 * i + 1] = clipLane (right[start + i]);
        }
        for (int j = 0; j < 2 * m; ++j)
            out[2 * start + j] = roundLane (clipped[j]);
    }
    auto most = drv::simd::bitCast<uint32_t> (peak);
    for (int i = 0; i < n; ++i)
    {
        const uint32_t a = magnitudeBits (left[i]), b = magnitudeBits (right[i]);
        most = most < a ? a : most;
        most = most < b ? b : most;
    }
    peak = drv::simd::bitCast<float> (most);
}

DRAVEL_KERNELS (runKernels, storeRunBody, (int16_t * out, const float* left, const float* right, int n, float& peak),
                (out, left, right, n, peak))
} // namespace

bool GuldRecorder::zeroFill (std::vector<int16_t>& v, std::size_t n)
{
    return tryAssign (v, n, int16_t { 0 });
}

uint64_t GuldRecorder::framesFor (double rate, int minutes) noexcept
{
    // Beyond 2^53 frames no allocation can succeed; the cap keeps the
    // conversion defined for absurd rates.
    constexpr double maxFrames = 9007199254740992.0;
    const double frames = minutes * 60.0 * rate;
    if (! (frames > 0.0))
        return 0;
    const auto whole = static_cast<uint64_t> (std::min (frames, maxFrames));
    return whole - whole % blockFrames;
}

void GuldRecorder::prepare (double rate, int guldChoice, ZeroFill fill)
{
    sampleRate = rate;
    if (storeRun.run == nullptr)
        useKernels (drv::simd::best());
    const uint64_t wanted = framesFor (rate, std::max (1, guldMinutes (guldChoice)));
    if (wanted == capacity && ! audio.empty())
        return;

    if (! allocate (wanted, fill) && ! allocate (framesFor (rate, fallbackMinutes), fill))
        release();

    written.store (0, std::memory_order_release);
    eventsWritten.store (0, std::memory_order_release);
    blockPeak = 0.0f;
    blockCount = 0;
}

bool GuldRecorder::allocate (uint64_t frames, ZeroFill fill)
{
    capacity = 0;
    if (! fill (audio, static_cast<std::size_t> (2 * frames))
        || ! tryAssign (peaks, static_cast<std::size_t> (frames / blockFrames), uint8_t { 0 })
        || ! tryAssign (events, numEvents, GuldEvent {}))
    {
        release();
        return false;
    }
    capacity = frames;
    return true;
}

void GuldRecorder::release()
{
    capacity = 0;
    std::vector<int16_t>().swap (audio);
    std::vector<uint8_t>().swap (peaks);
    std::vector<GuldEvent>().swap (events);
}

FrameRange GuldRecorder::newest (uint64_t frames, uint64_t margin) const
{
    const uint64_t end = written.load (std::memory_order_acquire);
    uint64_t oldest = 0;
    if (end >= capacity)
        oldest = end - capacity + std::min (margin, capacity);
    const uint64_t first = std::max (oldest, end > frames ? end - frames : 0);
    return { std::min (first, end), end };
}

int16_t GuldRecorder::quantise (float x) noexcept
{
    if (x > 1.0f)
        return 32767;
    if (x < -1.0f)
        return -32767;
    if (! (x == x))
        return 0;
    // x · 32767 is exact in double, and adding 1.5 · 2^52 leaves a sum whose
    // last place is 1: the addition rounds it to a whole number as nearbyint
    // would (halves to even in the default mode), without a library call.
    constexpr double roundingShift = 6755399441055744.0;
    const double scaled = static_cast<double> (x) * 32767.0;
    return static_cast<int16_t> ((scaled + roundingShift) - roundingShift);
}

void GuldRecorder::useKernels (drv::simd::Isa isa) noexcept
{
    storeRun = runKernels.pick (isa);
}

void GuldRecorder::captureBlock (const float* left, const float* right, int n, bool playing) noexcept
{
    if (! playing || capacity == 0)
    {
        captureFrames (left, right, n, playing);
        return;
    }
    uint64_t frame = written.load (std::memory_order_relaxed);
    uint64_t slot = frame % capacity;
    for (int i = 0; i < n;)
    {
        const auto run = static_cast<int> (std::min ({ static_cast<uint64_t> (n - i), capacity - slot,
                                                       blockFrames - static_cast<uint64_t> (blockCount) }));
        storeRun.run (audio.data() + 2 * slot, left + i, right + i, run, blockPeak);
        i += run;
        frame += static_cast<uint64_t> (run);
        slot = slot + static_cast<uint64_t> (run) == capacity ? 0 : slot + static_cast<uint64_t> (run);
        blockCount += run;
        if (blockCount == static_cast<int32_t> (blockFrames))
        {
            // The entry of the block's last frame, as the plain form writes it.
            peaks[((frame - 1) / blockFrames) % (capacity / blockFrames)]
                = static_cast<uint8_t> (std::min (blockPeak * 255.0f, 255.0f));
            blockPeak = 0.0f;
            blockCount = 0;
        }
    }
    if (n > 0)
        written.store (frame, std::memory_order_release);
}

void GuldRecorder::captureFrames (const float* left, const float* right, int n, bool playing) noexcept
{
    if (capacity == 0)
        return;
    uint64_t frame = written.load (std::memory_order_relaxed);
    const uint64_t start = frame;
    // Frame f lives in slot f mod capacity: one division per block, then the
    // slot steps and wraps.
    uint64_t slot = frame % capacity;
    float peak = blockPeak;
    int32_t count = blockCount;
    for (int i = 0; i < n; ++i)
    {
        const float absL = std::fabs (left[i]);
        const float absR = std::fabs (right[i]);
        if (! (absL + absR > 0.00001f || playing))
            continue;

        audio[2 * slot] = quantise (left[i]);
        audio[2 * slot + 1] = quantise (right[i]);

        peak = std::max ({ peak, absL, absR });
        if (++count == static_cast<int32_t> (blockFrames))
        {
            peaks[(frame / blockFrames) % (capacity / blockFrames)] = static_cast<uint8_t> (std::min (peak * 255.0f, 255.0f));
            peak = 0.0f;
            count = 0;
        }
        ++frame;
        if (++slot == capacity)
            slot = 0;
    }
    blockPeak = peak;
    blockCount = count;
    if (frame != start)
        written.store (frame, std::memory_order_release);
}
} // namespace trb
