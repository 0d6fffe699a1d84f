#pragma once
// drv::LoopBusWriter: the engine's side of the Krullan loop bus. Every final
// output frame, scaled by the block's send gain, is appended to the chosen
// channel's slot of the ring file, resampled to 48 kHz by zero-order hold.
//
// Threads: attach() and prepare() run on the message thread while no block is
// processed; beginBlock(), write() and endBlock() run on the audio thread and
// only store into the already mapped memory (no I/O, allocation or lock).
// Other processes read the slot; see RingLayout.h for the publication order.

#include "loopbus/RingMapping.h"

#include <cstdint>
#include <memory>

namespace drv
{
class LoopBusWriter
{
public:
    // Message thread. Takes the mapping when it covers the whole file,
    // initialises the slots that lack the magic and maps every page of the
    // file writable (30 MB, a few milliseconds), so writing never faults a
    // page in on the audio thread; anything else is released, and the bus
    // stays silent until a later attach.
    void attach (std::unique_ptr<RingMapping> mapping);
    bool hasMapping() const noexcept { return ringMap != nullptr; }
    bool ready() const noexcept { return ringReady; }

    // Message thread: back to channel 0 with the step for this rate. The
    // resampling phase carries on; it is never reset.
    void prepare (double sampleRate) noexcept;

    // Audio thread. loopChannel 0 … 3 (clamped); sendGain = slinga · loopWeight.
    void beginBlock (int32_t loopChannel, double sampleRate, float sendGain) noexcept;
    void write (float left, float right) noexcept { writeBlock (&left, &right, 1); }
    // n frames, as n writes would append them.
    void writeBlock (const float* left, const float* right, int n) noexcept;
    // Stamps the slot's heartbeat when this block sent anything.
    void endBlock (int64_t nowMs) noexcept;

    // True while this block sends: the bus is ready and the gain above 0.001.
    bool sending() const noexcept { return slotBase != nullptr; }
    int32_t channel() const noexcept { return ringChannel; }
    double step() const noexcept { return ringStep; }

    // Milliseconds since 1970-01-01 UTC.
    static int64_t wallClockMs() noexcept;

private:
    static double stepFor (double sampleRate) noexcept;

    std::unique_ptr<RingMapping> ringMap;
    bool ringReady = false;
    int32_t ringChannel = 0;
    double ringStep = 1.0;
    double ringPhase = 0.0;
    float send = 0.0f;
    uint8_t* slotBase = nullptr; // this block's slot, or null when not sending
};
} // namespace drv
