/*
 * Exercises the loop-bus writer against a ring held in plain memory. It covers fresh and damaged
 * slot headers on attach, and refusal of short or absent mappings. It also checks where each
 * channel's frames land, channel clamping, the gain threshold, two writers appending to one slot
 * across the ring's end, and resampling by holding frames. Each test attaches a mapping, may call
 * prepare with the source rate, then calls beginBlock, write or writeBlock and endBlock in that
 * order. It reads the slot back through the ring helpers or at raw byte offsets.
 */
#include "loopbus/LoopBusWriter.h"
#include "loopbus/MemoryRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using testing_ring::MemoryRing;
namespace ring = drv::ring;

// Attaches a ring and returns a pointer into it; the writer owns the memory.
MemoryRing* attachFresh (drv::LoopBusWriter& writer, std::unique_ptr<MemoryRing> mem = std::make_unique<MemoryRing>())
{
    // The pointer is taken before the move, since mem is empty afterwards; it stays valid only
    // while the writer keeps the mapping.
    auto* raw = mem.get();
    writer.attach (std::move (mem));
    return raw;
}

// Sends n frames through one block, as the engine does; frame i of the block
// is (first + i + 1, −(first + i + 1)).
void sendFrames (drv::LoopBusWriter& writer, int channel, double rate, float gain, int n, int first = 0)
{
    // Each block opens with beginBlock and closes with endBlock; the 1234 passed to endBlock is
    // what the heartbeat field reads afterwards, as the byte-offset test shows.
    writer.beginBlock (channel, rate, gain);
    std::vector<float> left, right;
    for (int i = first + 1; i <= first + n; ++i)
    {
        left.push_back (static_cast<float> (i));
        right.push_back (-static_cast<float> (i));
    }
    writer.writeBlock (left.data(), right.data(), n);
    writer.endBlock (1234);
}

TEST (LoopBusRing, FreshFileGetsFourInitialisedSlots)
{
    drv::LoopBusWriter writer;
    auto* mem = attachFresh (writer);
    ASSERT_TRUE (writer.ready());

    for (int c = 0; c < 4; ++c)
    {
        // 7680064 bytes per slot: a 64-byte header followed by 960000 entries of two 4-byte
        // floats.
        const uint8_t* s = mem->data() + c * uint64_t { 7680064 };
        EXPECT_EQ (std::memcmp (s, "NLRK\x01\0\0\0", 8), 0) << c;
        EXPECT_EQ (ring::framesWritten (s), 0u);
        EXPECT_EQ (ring::heartbeatMs (s), 0);
        // Bytes 8 to 23 hold the frame count and heartbeat checked above; the rest of the 64-byte
        // header must be zero.
        for (int b = 24; b < 64; ++b)
            EXPECT_EQ (s[b], 0) << c << " " << b;
    }
}

TEST (LoopBusRing, ShortOrMissingMappingIsRefused)
{
    drv::LoopBusWriter writer;
    // A mapping eight bytes short of a whole file is enough for attach to drop it.
    writer.attach (std::make_unique<MemoryRing> (ring::fileBytes - 8));
    EXPECT_FALSE (writer.ready());
    EXPECT_FALSE (writer.hasMapping());

    writer.attach (nullptr);
    EXPECT_FALSE (writer.ready());

    // With no mapping these calls must still run without writing anything, and sending stays
    // false.
    writer.beginBlock (0, 48000.0, 1.0f);
    EXPECT_FALSE (writer.sending());
    writer.write (0.5f, 0.5f); // nothing to write into, nothing breaks
    writer.endBlock (99);
}

TEST (LoopBusRing, InitialisedSlotsAreLeftAsFound)
{
    auto mem = std::make_unique<MemoryRing>();
    ASSERT_TRUE (ring::initialiseSlots (mem->data(), mem->size()));
    for (int c = 0; c < 4; ++c)
    {
        ring::storeFramesWritten (mem->slot (c), 1000u + c);
        ring::storeHeartbeatMs (mem->slot (c), 5000 + c);
        ring::entry (mem->slot (c), 17)[0] = 0.25f * c;
    }
    ring::storeFramesWritten (mem->slot (2), 1234567);
    // Slot 1's magic is damaged.
    mem->slot (1)[0] = 'X';
    const std::vector<uint8_t> before (mem->data(), mem->data() + mem->size());

    drv::LoopBusWriter writer;
    auto* raw = attachFresh (writer, std::move (mem));
    ASSERT_TRUE (writer.ready());

    EXPECT_EQ (std::memcmp (raw->slot (1), "NLRK\x01\0\0\0", 8), 0);
    EXPECT_EQ (ring::framesWritten (raw->slot (1)), 0u);
    EXPECT_EQ (ring::heartbeatMs (raw->slot (1)), 0);
    // Reinitialising resets only the header: entry 17 still holds the 0.25 stored before.
    EXPECT_EQ (ring::entry (raw->slot (1), 17)[0], 0.25f); // the ring itself is not cleared

    // Slots whose header is intact must stay byte for byte as they were, counts and heartbeats
    // included.
    for (int c : { 0, 2, 3 })
        EXPECT_EQ (std::memcmp (raw->slot (c), before.data() + c * ring::slotBytes, ring::slotBytes), 0) << c;

    // Slot 2 continues where it stood: channel 3's next frame is entry 274 567.
    writer.prepare (48000.0);
    sendFrames (writer, 2, 48000.0, 1.0f, 1);
    EXPECT_EQ (ring::framesWritten (raw->slot (2)), 1234568u);
    // 1234567 mod 960000 = 274567, so the block's first frame, 1 and −1, lands there.
    EXPECT_EQ (ring::entry (raw->slot (2), 274567)[0], 1.0f);
    EXPECT_EQ (ring::entry (raw->slot (2), 274567)[1], -1.0f);
}

TEST (LoopBusWriter, ChannelFourSitsAtItsByteOffset)
{
    drv::LoopBusWriter writer;
    auto* mem = attachFresh (writer);
    writer.prepare (48000.0);
    sendFrames (writer, 3, 48000.0, 0.5f, 2);

    // 23040192 = 3 × 7680064, the start of the fourth slot; the count sits at byte 8, the
    // heartbeat at 16 and the entries from byte 64.
    const uint8_t* s = mem->data() + 23040192;
    uint64_t frames = 0;
    int64_t heartbeat = 0;
    float pair[4] {};
    std::memcpy (&frames, s + 8, 8);
    std::memcpy (&heartbeat, s + 16, 8);
    std::memcpy (pair, s + 64, 16);
    EXPECT_EQ (frames, 2u);
    EXPECT_EQ (heartbeat, 1234);
    EXPECT_EQ (pair[0], 0.5f); // frames at half level
    EXPECT_EQ (pair[1], -0.5f);
    EXPECT_EQ (pair[2], 1.0f);
    EXPECT_EQ (pair[3], -1.0f);
    // Only the fourth slot is touched.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (ring::framesWritten (mem->slot (c)), 0u);
}

TEST (LoopBusWriter, ChannelOutOfRangeIsClamped)
{
    drv::LoopBusWriter writer;
    auto* mem = attachFresh (writer);
    // Channel 9 lands in the last slot and −2 in the first.
    sendFrames (writer, 9, 48000.0, 1.0f, 3);
    sendFrames (writer, -2, 48000.0, 1.0f, 5);
    EXPECT_EQ (ring::framesWritten (mem->slot (3)), 3u);
    EXPECT_EQ (ring::framesWritten (mem->slot (0)), 5u);
}

TEST (LoopBusWriter, NothingAtOrBelowTheSendThreshold)
{
    drv::LoopBusWriter writer;
    auto* mem = attachFresh (writer);
    // 0.001 is at the threshold, 0 is silence and a negative gain is below both; none of them may
    // open the slot.
    for (float gain : { 0.0f, 0.001f, -1.0f })
    {
        sendFrames (writer, 0, 48000.0, gain, 100);
        EXPECT_FALSE (writer.sending()) << gain;
    }
    EXPECT_EQ (ring::framesWritten (mem->slot (0)), 0u);
    EXPECT_EQ (ring::heartbeatMs (mem->slot (0)), 0);
    // Neither the heartbeat nor the first entry changes.
    EXPECT_EQ (ring::entry (mem->slot (0), 0)[0], 0.0f);
}

// Two writers sharing a slot append in turn, each where the other left the
// count, and across the ring's end back to its start.
TEST (LoopBusWriter, WritersSharingASlotAppendInTurnAcrossTheRingsEnd)
{
    // Another process's mapping of the same file.
    struct SameFile final : drv::RingMapping
    {
        explicit SameFile (const MemoryRing& m) : mem (m) {}
        uint8_t* data() const noexcept override { return mem.data(); }
        uint64_t size() const noexcept override { return mem.size(); }
        const MemoryRing& mem;
    };
    drv::LoopBusWriter a, b;
    auto* mem = attachFresh (a);
    // b sees the same bytes as a through its own mapping, so each writer appends after the count
    // the other left.
    b.attach (std::make_unique<SameFile> (*mem));
    // 300 frames before a multiple of the ring length: a's 200 frames fit, b's 150 cross the end
    // by 50, and the later turns continue from the ring's start.
    const uint64_t start = 5 * ring::ringFrames - 300;
    ring::storeFramesWritten (mem->slot (2), start);
    struct Turn
    {
        drv::LoopBusWriter& writer;
        int n, first;
    };
    // Distinct first values make each turn's frames tell apart, so a write at the wrong place
    // fails on its value.
    const Turn turns[] { { a, 200, 1000 }, { b, 150, 5000 }, { a, 512, 2000 }, { b, 1, 9000 } };
    std::vector<float> expected;
    for (const auto& t : turns)
    {
        sendFrames (t.writer, 2, 48000.0, 0.5f, t.n, t.first);
        for (int i = 1; i <= t.n; ++i)
            expected.push_back (0.5f * static_cast<float> (t.first + i));
    }
    ASSERT_EQ (ring::framesWritten (mem->slot (2)), start + expected.size());
    for (size_t j = 0; j < expected.size(); ++j)
    {
        const float* pair = ring::entry (mem->slot (2), start + j);
        ASSERT_EQ (pair[0], expected[j]) << j;
        ASSERT_EQ (pair[1], -expected[j]) << j;
    }
}

TEST (LoopBusWriter, ResamplesToTheBusRateByHoldingFrames)
{
    struct Case
    {
        double rate;
        int in;
        uint64_t expected;
        float maxAdvance; // source frames between neighbouring bus frames
    };
    // Expected counts are the input times 48000 / rate: 44100 frames at 44.1 kHz give 48000, and
    // 4000 frames at 4 kHz, treated as 8 kHz, give 4000 × 6 = 24000.
    const Case cases[] { { 44100.0, 44100, 48000, 1.0f }, { 48000.0, 48000, 48000, 1.0f },
                         { 96000.0, 96000, 48000, 2.0f }, { 22050.0, 22050, 48000, 1.0f },
                         { 4000.0, 4000, 24000, 1.0f } }; // rates floor at 8 kHz
    for (const auto& c : cases)
    {
        drv::LoopBusWriter writer;
        auto* mem = attachFresh (writer);
        writer.prepare (c.rate);
        // step is bus frames per source frame: at 96 kHz it is 0.5, so every other source frame is
        // skipped and the value may advance by 2.
        EXPECT_DOUBLE_EQ (writer.step(), 48000.0 / std::max (c.rate, 8000.0));
        // In host-sized blocks, so the phase must carry across them.
        for (int done = 0; done < c.in; done += 512)
            sendFrames (writer, 1, c.rate, 1.0f, std::min (512, c.in - done), done);

        const uint64_t n = ring::framesWritten (mem->slot (1));
        // The count may differ from the exact product by up to one frame.
        EXPECT_NEAR (static_cast<double> (n), static_cast<double> (c.expected), 1.0) << c.rate;

        // Zero-order hold: each bus frame is one whole source frame, repeated or
        // skipped ahead; nothing is interpolated.
        float previous = 0.0f;
        for (uint64_t k = 0; k < n; ++k)
        {
            const float* pair = ring::entry (mem->slot (1), k);
            ASSERT_EQ (pair[1], -pair[0]);
            // Source frames carry whole numbers, so any interpolation would leave a fraction.
            ASSERT_EQ (pair[0], std::floor (pair[0]));
            // The first bus frame holds source frame 1 or later, and the values never go back.
            ASSERT_GE (pair[0] - previous, k == 0 ? 1.0f : 0.0f) << c.rate << " " << k;
            ASSERT_LE (pair[0] - previous, c.maxAdvance) << c.rate << " " << k;
            previous = pair[0];
        }
    }
}
} // namespace
