#include "dsp/GuldRecorder.h"

#include "dsp/KernelSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A rate at which five minutes are 300 blocks: small rings that wrap quickly.
constexpr double smallRate = 1024.0;
constexpr uint64_t smallCapacity = 5 * 60 * 1024;

// Frame f carries the exact 16-bit value n = f mod 30000 + 1 (left) and −n (right).
float frameValue (uint64_t f)
{
    return static_cast<float> (f % 30000 + 1) / 32767.0f;
}

int16_t storedValue (uint64_t f)
{
    return static_cast<int16_t> (f % 30000 + 1);
}

TEST (GuldRecorder, SizesFromChoiceAndRate)
{
    struct Case
    {
        double rate;
        int choice;
        uint64_t capacity;
    };
    const Case cases[] {
        { 48000.0, 1, 28800000 },           // ten minutes, already whole blocks
        { 44100.0, 0, 13229056 },           // 13 230 000 rounded down to whole blocks
        { smallRate, 2, 4 * smallCapacity }, // twenty minutes
        { smallRate, 7, 4 * smallCapacity }, // out-of-range choices clamp
        { smallRate, -3, smallCapacity },
        { 0.0, 0, 0 },                       // no usable rate: nothing held
        { -44100.0, 0, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0 },
    };
    for (const auto& c : cases)
    {
        trb::GuldRecorder rec;
        rec.prepare (c.rate, c.choice);
        EXPECT_EQ (rec.capacity, c.capacity) << c.rate << " " << c.choice;
        EXPECT_EQ (rec.audio.size(), 2 * c.capacity);
        EXPECT_EQ (rec.peaks.size(), c.capacity / 1024);
        EXPECT_EQ (rec.written.load(), 0u);
    }

    trb::GuldRecorder rec;
    rec.prepare (48000.0, 1);
    EXPECT_EQ (rec.peaks.size(), 28125u);
    EXPECT_EQ (rec.events.size(), 65536u);
    EXPECT_EQ (rec.events[123].sixteenths, 1);
    EXPECT_EQ (rec.sampleRate, 48000.0);
}

TEST (GuldRecorder, RePrepareAtSameSizeKeepsTheRecording)
{
    trb::GuldRecorder rec;
    rec.prepare (44100.0, 0);
    ASSERT_EQ (rec.peaks.size(), 12919u);
    for (uint64_t f = 0; f < 3000; ++f)
        rec.capture (frameValue (f), -frameValue (f), true);

    rec.prepare (44100.0, 0);
    EXPECT_EQ (rec.capacity, 13229056u);
    EXPECT_EQ (rec.written.load(), 3000u);
    EXPECT_EQ (rec.audio[2 * 2999], storedValue (2999));
    EXPECT_EQ (rec.peaks[1], 15); // 2048 / 32767 · 255 = 15.9

    // Another length clears it.
    rec.prepare (44100.0, 1);
    EXPECT_EQ (rec.written.load(), 0u);
    EXPECT_EQ (rec.audio[2 * 2999], 0);
}

TEST (GuldRecorder, QuantisesWithRoundToEvenAndClips)
{
    struct Case
    {
        float in;
        int16_t out;
    };
    const Case cases[] {
        { 1.0f, 32767 }, { -1.0f, -32767 }, { 0.5f, 16384 }, // 16383.5 rounds to even
        { -0.5f, -16384 }, { 0.25f, 8192 }, { 0.0f, 0 }, { 1.5f, 32767 }, { -7.0f, -32767 },
        { std::numeric_limits<float>::infinity(), 32767 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    trb::GuldRecorder rec;
    rec.prepare (smallRate, 0);
    for (const auto& c : cases)
    {
        EXPECT_EQ (trb::GuldRecorder::quantise (c.in), c.out) << c.in;
        const auto slot = rec.written.load();
        rec.capture (c.in, -c.in, true);
        EXPECT_EQ (rec.audio[2 * slot], c.out) << c.in;
    }
}

// Around every half step of the 16-bit grid, where rounding decides: the
// same whole number as the library's nearbyint.
TEST (GuldRecorder, QuantiseRoundsAsTheLibraryDoesAcrossTheWholeRange)
{
    for (int k = -32768; k <= 32767; ++k)
    {
        const auto half = static_cast<float> ((k + 0.5) / 32767.0);
        for (const float x : { half, std::nextafter (half, -2.0f), std::nextafter (half, 2.0f),
                               static_cast<float> (k / 32767.0) })
        {
            if (std::abs (x) > 1.0f)
                continue;
            const auto expected = static_cast<int16_t> (std::nearbyint (static_cast<double> (x) * 32767.0));
            ASSERT_EQ (trb::GuldRecorder::quantise (x), expected) << x;
        }
    }
}

// Blocks of any length store what frame-by-frame capture stores, on every
// kernel: the ring wraps inside a block, a peak entry falls inside one, and a
// stopped transport skips silent frames in the middle of one. Among the frames
// are the values quantising can get wrong: beyond full scale, NaN, negative
// zero and exact halves of a step.
TEST (GuldRecorder, BlocksStoreExactlyWhatSingleFramesStore)
{
    const float odd[] { 1.5f, -7.0f, std::numeric_limits<float>::quiet_NaN(), -0.0f, 2.5f / 32767.0f,
                        -3.5f / 32767.0f, 1.0f, -1.0f, std::numeric_limits<float>::infinity() };
    for (const auto isa : kernelsOnThisMachine())
    {
        SCOPED_TRACE (drv::simd::name (isa));
        trb::GuldRecorder blocks, frames;
        blocks.prepare (smallRate, 0);
        blocks.useKernels (isa);
        frames.prepare (smallRate, 0);
        const int lengths[] { 1, 511, 1024, 3000, 64, 7 };
        uint64_t f = 0;
        for (int b = 0; blocks.written.load() < smallCapacity + 5000; ++b)
        {
            const int n = lengths[b % 6];
            const bool playing = b % 5 != 0;
            std::vector<float> l (static_cast<size_t> (n)), r (static_cast<size_t> (n));
            for (int i = 0; i < n; ++i, ++f)
            {
                // Stretches of silence between the frames of the count.
                const bool quiet = f % 700 < 90;
                l[static_cast<size_t> (i)] = quiet ? 0.0f : f % 97 == 0 ? odd[f % 9] : frameValue (f);
                r[static_cast<size_t> (i)] = quiet ? 0.0f : f % 89 == 0 ? odd[f % 7] : -0.5f * frameValue (f);
            }
            blocks.captureBlock (l.data(), r.data(), n, playing);
            for (int i = 0; i < n; ++i)
                frames.capture (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)], playing);
            ASSERT_EQ (blocks.written.load(), frames.written.load()) << b;
        }
        EXPECT_GT (blocks.written.load(), smallCapacity);
        EXPECT_LT (blocks.written.load(), f);
        EXPECT_EQ (blocks.audio, frames.audio);
        EXPECT_EQ (blocks.peaks, frames.peaks);
        EXPECT_EQ (blocks.blockPeak, frames.blockPeak);
        EXPECT_EQ (blocks.blockCount, frames.blockCount);
    }
}

TEST (GuldRecorder, StoppedTransportSkipsOnlySilentFrames)
{
    trb::GuldRecorder rec;
    rec.prepare (smallRate, 0);
    for (int i = 0; i < 5000; ++i)
        rec.capture (0.0f, 0.0f, false);
    rec.capture (0.000004f, 0.000004f, false); // below the silence threshold together
    EXPECT_EQ (rec.written.load(), 0u);

    // One click amid silence: only its frames are appended, back to back.
    const float click[] { 0.0f, 0.8f, 0.0f, 0.0f, -0.4f, 0.0f };
    for (float x : click)
        rec.capture (x, 0.0f, false);
    ASSERT_EQ (rec.written.load(), 2u);
    EXPECT_EQ (rec.audio[0], trb::GuldRecorder::quantise (0.8f));
    EXPECT_EQ (rec.audio[2], trb::GuldRecorder::quantise (-0.4f));

    // A running transport records silence too.
    for (int i = 0; i < 10; ++i)
        rec.capture (0.0f, 0.0f, true);
    EXPECT_EQ (rec.written.load(), 12u);
}

TEST (GuldRecorder, PeakEntryWrittenByTheBlocksLastFrame)
{
    trb::GuldRecorder rec;
    rec.prepare (smallRate, 0);
    for (int i = 0; i < 1023; ++i)
        rec.capture (i == 100 ? 0.5f : 0.1f, i == 200 ? -0.6f : 0.0f, true);
    for (auto p : rec.peaks)
        ASSERT_EQ (p, 0);

    rec.capture (0.1f, 0.0f, true);
    EXPECT_EQ (rec.peaks[0], 153); // 0.6 · 255, from the right channel
    EXPECT_EQ (rec.peaks[1], 0);

    // A block over full scale saturates at 255.
    for (int i = 0; i < 1024; ++i)
        rec.capture (3.0f, 0.0f, true);
    EXPECT_EQ (rec.peaks[1], 255);
}

TEST (GuldRecorder, WrapsAfterCapacity)
{
    trb::GuldRecorder rec;
    rec.prepare (smallRate, 0);
    ASSERT_EQ (rec.capacity, smallCapacity);
    for (uint64_t f = 0; f < smallCapacity + 5; ++f)
        rec.capture (frameValue (f), -frameValue (f), true);

    EXPECT_EQ (rec.written.load(), smallCapacity + 5);
    for (uint64_t s = 0; s < 5; ++s)
    {
        EXPECT_EQ (rec.audio[2 * s], storedValue (smallCapacity + s));
        EXPECT_EQ (rec.audio[2 * s + 1], -storedValue (smallCapacity + s));
    }
    EXPECT_EQ (rec.audio[2 * 5], storedValue (5));

    // The peak of the first block of the second lap lands on entry 0 again.
    const uint8_t firstLap = rec.peaks[0];
    for (uint64_t f = smallCapacity + 5; f < smallCapacity + 1024; ++f)
        rec.capture (0.0f, 0.0f, true);
    EXPECT_NE (rec.peaks[0], firstLap);
    EXPECT_EQ (rec.peaks[0], 56); // frame capacity + 4 holds 7205 / 32767
}

uint64_t allowedValues = 0;
bool limitedFill (std::vector<int16_t>& v, std::size_t n)
{
    if (n > allowedValues)
        return false;
    return trb::GuldRecorder::zeroFill (v, n);
}

TEST (GuldRecorder, FallsBackToTwoMinutesThenToNothing)
{
    trb::GuldRecorder rec;
    allowedValues = 2 * 2 * 60 * 1024; // room for two minutes, not five
    rec.prepare (smallRate, 0, &limitedFill);
    EXPECT_EQ (rec.capacity, 2u * 60 * 1024);
    EXPECT_EQ (rec.peaks.size(), 120u);
    rec.capture (0.5f, 0.5f, true);
    EXPECT_EQ (rec.written.load(), 1u);

    // No memory at all: the recorder holds nothing and capture is a no-op.
    allowedValues = 0;
    rec.prepare (smallRate, 1, &limitedFill);
    EXPECT_EQ (rec.capacity, 0u);
    EXPECT_TRUE (rec.audio.empty());
    EXPECT_TRUE (rec.peaks.empty());
    EXPECT_EQ (rec.written.load(), 0u);
    rec.capture (0.5f, 0.5f, true);
    EXPECT_EQ (rec.written.load(), 0u);
    EXPECT_EQ (rec.newest (100, 0).size(), 0u);

    // Memory back: the next prepare sizes normally.
    rec.prepare (smallRate, 1);
    EXPECT_EQ (rec.capacity, 2 * smallCapacity);
}

TEST (GuldRecorder, NewestRangeKeepsClearOfTheOldestEnd)
{
    trb::GuldRecorder rec;
    rec.prepare (smallRate, 0);
    EXPECT_EQ (rec.newest (500, 100).size(), 0u);

    for (int i = 0; i < 300; ++i)
        rec.capture (0.1f, 0.1f, true);
    auto r = rec.newest (500, 100); // fewer frames than asked, ring not full: all of them
    EXPECT_EQ (r.first, 0u);
    EXPECT_EQ (r.end, 300u);
    r = rec.newest (120, 100);
    EXPECT_EQ (r.first, 180u);

    for (uint64_t f = 300; f < smallCapacity + 50; ++f)
        rec.capture (0.1f, 0.1f, true);
    r = rec.newest (smallCapacity, 100); // full ring: the margin applies
    EXPECT_EQ (r.end, smallCapacity + 50);
    EXPECT_EQ (r.first, 50u + 100u);
    r = rec.newest (1000, 100);
    EXPECT_EQ (r.first, smallCapacity + 50 - 1000);
}
} // namespace
