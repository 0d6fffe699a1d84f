#include "loopbus/LoopBusWriter.h"

#include "loopbus/RingLayout.h"

#include <algorithm>
#include <chrono>

namespace drv
{
void LoopBusWriter::attach (std::unique_ptr<RingMapping> mapping)
{
    ringMap.reset();
    ringReady = false;
    slotBase = nullptr;
    if (mapping != nullptr && ring::initialiseSlots (mapping->data(), mapping->size()))
    {
        ring::touchForWriting (mapping->data(), ring::fileBytes);
        ringMap = std::move (mapping);
        ringReady = true;
    }
}

double LoopBusWriter::stepFor (double sampleRate) noexcept
{
    // Written so that a NaN rate also lands on the floor.
    return ring::busRate / (sampleRate > 8000.0 ? sampleRate : 8000.0);
}

void LoopBusWriter::prepare (double sampleRate) noexcept
{
    ringChannel = 0;
    ringStep = stepFor (sampleRate);
    slotBase = nullptr;
}

void LoopBusWriter::beginBlock (int32_t loopChannel, double sampleRate, float sendGain) noexcept
{
    ringChannel = std::clamp (loopChannel, 0, ring::numSlots - 1);
    ringStep = stepFor (sampleRate);
    send = sendGain;
    const bool sendsNow = ringReady && ringMap != nullptr && sendGain > 0.001f;
    slotBase = sendsNow ? ring::slot (ringMap->data(), ringChannel) : nullptr;
}

void LoopBusWriter::writeBlock (const float* left, const float* right, int n) noexcept
{
    if (slotBase == nullptr)
        return;
    // Locals, since a store into the ring might otherwise alias the members.
    uint8_t* const base = slotBase;
    const float gain = send;
    const double step = ringStep;
    double phase = ringPhase;
    float* const ringStart = ring::entry (base, 0);
    float* const ringEnd = ringStart + 2 * ring::ringFrames;
    // The entry of the count this call stored last: while the count read
    // back is that one plus one, its entry is the next (the ring's division
    // is only needed when another writer has moved the count).
    uint64_t next = 0;
    float* pair = nullptr;
    for (int i = 0; i < n; ++i)
    {
        phase += step;
        while (phase >= 1.0)
        {
            phase -= 1.0;
            // Re-read every time: another instance may share the slot.
            const uint64_t k = ring::framesWritten (base);
            if (pair != nullptr && k == next)
                pair = pair + 2 == ringEnd ? ringStart : pair + 2;
            else
                pair = ring::entry (base, k);
            pair[0] = left[i] * gain;
            pair[1] = right[i] * gain;
            next = k + 1;
            ring::storeFramesWritten (base, next);
        }
    }
    ringPhase = phase;
}

void LoopBusWriter::endBlock (int64_t nowMs) noexcept
{
    if (slotBase != nullptr)
        ring::storeHeartbeatMs (slotBase, nowMs);
}

int64_t LoopBusWriter::wallClockMs() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
} // namespace drv
