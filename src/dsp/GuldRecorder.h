#pragma once
// trb::GuldRecorder: the always-on capture ring behind GULD.
//
// Whatever the product outputs is kept here as 16-bit stereo for the last 5, 10
// or 20 minutes, with one peak byte per 1024 frames for the timeline and a ring
// of note events for the MIDI export (this product writes none).
//
// Threads:
// - Audio thread: the only writer. captureBlock() over each block's output frames, and the
//   engine stores the block's tempo into bpm. Nothing there allocates or locks.
// - Message thread: prepare() sizes and clears the ring; the host never runs it
//   concurrently with audio. The timeline and the export read the public fields
//   directly, without a lock.
// - Crossing: written and eventsWritten are stored (release) after the data they
//   cover, so a reader loads the counter first and then reads the frames below
//   it. Frame f lives in slot f mod capacity; a reader copying the oldest frames
//   while the writer laps them can get newer audio there, so readers keep a
//   margin from the oldest end.

#include "dsp/simd/Isa.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trb
{
struct GuldEvent
{
    uint64_t pos = 0;       // frame number, on the same count as written
    uint8_t lane = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
    uint8_t sixteenths = 1; // length in sixteenth notes
};

// Frames first … end − 1 of the recording.
struct FrameRange
{
    uint64_t first = 0;
    uint64_t end = 0;
    uint64_t size() const { return end > first ? end - first : 0; }
};

class GuldRecorder
{
public:
    static constexpr uint64_t blockFrames = 1024;
    static constexpr std::size_t numEvents = 65536;
    static constexpr int fallbackMinutes = 2;

    // Fills v with n zeros; false when the memory cannot be had. Replaceable so
    // tests can make the allocation fail.
    using ZeroFill = bool (*) (std::vector<int16_t>& v, std::size_t n);
    static bool zeroFill (std::vector<int16_t>& v, std::size_t n);

    // Message thread. Sizes the ring for the guldmin choice at this rate. A
    // re-prepare to the same capacity keeps the recording; any other size clears
    // it. When the chosen length cannot be allocated the ring falls back to two
    // minutes, and when even that fails it holds nothing (capacity 0).
    void prepare (double rate, int guldChoice, ZeroFill fill = &zeroFill);
    // The kernels captureBlock stores a playing transport's frames with (the
    // first prepare takes the widest the machine has); every set stores the same.
    void useKernels (drv::simd::Isa isa) noexcept;
    drv::simd::Isa kernelSet() const noexcept { return storeRun.isa; }

    // Audio thread, once per final output frame. Silent frames are skipped only
    // while the transport is stopped. The plain form of captureBlock.
    void capture (float left, float right, bool playing) noexcept { captureFrames (&left, &right, 1, playing); }
    // n frames, as n captures would store them; the written count is
    // published once, after the last. While the transport plays every frame
    // is kept, so the frames go in runs (up to the ring's end or a peak
    // entry) through the kernel.
    void captureBlock (const float* left, const float* right, int n, bool playing) noexcept;

    // Message thread: the newest `frames` frames, ending at the written count.
    // Once the ring is full the writer laps its oldest frames, so the range then
    // stays `margin` frames clear of the oldest end. Empty when nothing is held.
    FrameRange newest (uint64_t frames, uint64_t margin) const;

    // 1.0 -> 32767, -1.0 -> -32767, halves round to even, beyond ±1 clipped.
    static int16_t quantise (float x) noexcept;

    // Frames a ring of this length holds at this rate: whole 1024-frame blocks.
    static uint64_t framesFor (double rate, int minutes) noexcept;

    std::atomic<double> bpm { 124.0 };
    std::vector<int16_t> audio;     // slot s at 2s (left) and 2s + 1 (right)
    std::vector<uint8_t> peaks;     // capacity / 1024 entries, 0 … 255
    std::vector<GuldEvent> events;  // exactly numEvents records once prepared
    uint64_t capacity = 0;          // always a multiple of blockFrames
    double sampleRate = 48000.0;
    float blockPeak = 0.0f;
    int32_t blockCount = 0;
    std::atomic<uint64_t> written { 0 };
    std::atomic<uint64_t> eventsWritten { 0 };

    // Quantises a run of n kept frames into out (interleaved) and raises peak
    // to their largest magnitude.
    using RunKernel = void (*) (int16_t* out, const float* left, const float* right, int n, float& peak);

private:
    bool allocate (uint64_t frames, ZeroFill fill);
    void release();
    void captureFrames (const float* left, const float* right, int n, bool playing) noexcept;

    drv::simd::Picked<RunKernel> storeRun;
};
} // namespace trb
