// The whole processor driven as a hostile host would: arbitrary positions,
// tempos (NaN, infinities, 1e39 included), transport flags, block sizes,
// channel counts, parameter values and now and then a new prepareToPlay.
// Every output sample must be finite and within the ceiling.

#include "FuzzSupport.h"
#include "core/PluginProcessor.h"
#include "dsp/Limiter.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// A cursor over the fuzz input; once it runs out, every read yields zero bytes, so a short input
// simply ends the block loop instead of failing.
struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool empty() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // Fills sizeof (T) bytes in input order, zeros past the end, so raw<double> can return any bit
    // pattern: NaN, infinities or huge values.
    template <typename T>
    T raw()
    {
        T value {};
        uint8_t buffer[sizeof (T)] {};
        for (auto& b : buffer)
            b = byte();
        std::memcpy (&value, buffer, sizeof (T));
        return value;
    }
};

struct HostilePlayHead : juce::AudioPlayHead
{
    bool answers = true;
    juce::Optional<double> bpm, ppq;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // A host that gives no position at all, tested separately from one that answers with an
        // unset tempo or beat.
        if (! answers)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// Picked by the first byte modulo 4, e.g. byte 6 selects 22050 Hz.
constexpr double rates[] { 44100.0, 48000.0, 8000.0, 22050.0 };
// No rate is 0, so the first input always prepares; after that the processor and its state carry
// over from input to input and are prepared again only when the rate changes.
double preparedRate = 0.0;

std::unique_ptr<DravelProcessor> processor;
HostilePlayHead head;
// 8192 frames matches the prepared maximum block, and frames below is reduced modulo 8193, so any
// block fits.
juce::AudioBuffer<float> buffer (2, 8192);
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    processor = std::make_unique<DravelProcessor>();
    processor->setPlayHead (&head);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Bytes in { data, size };
    auto& p = *processor;
    const double rate = rates[in.byte() % 4];
    if (rate != preparedRate)
    {
        p.setRateAndBufferSizeDetails (rate, 8192);
        p.prepareToPlay (rate, 8192);
        preparedRate = rate;
    }
    const auto& parameters = p.getParameters();

    for (int block = 0; block < 64 && ! in.empty(); ++block)
    {
        const uint8_t flags = in.byte();
        // Bit 7 makes this step a parameter change rather than a block, so it still counts toward
        // the 64 steps.
        if ((flags & 0x80) != 0 && ! parameters.isEmpty())
        {
            auto* param = parameters[in.byte() % parameters.size()];
            // The recorder's length only takes effect in prepareToPlay and
            // costs minutes of memory; everything else may change anywhere.
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->paramID == "guldmin")
                continue;
            // Maps the byte 0..255 onto the normalised range 0..1.
            param->setValueNotifyingHost (static_cast<float> (in.byte()) / 255.0f);
            continue;
        }
        head.answers = (flags & 1) != 0;
        head.playing = (flags & 2) != 0;
        head.bpm = (flags & 4) != 0 ? juce::Optional<double> (in.raw<double>()) : juce::nullopt;
        head.ppq = (flags & 8) != 0 ? juce::Optional<double> (in.raw<double>()) : juce::nullopt;
        // Bit 16 detaches the play head entirely, so the processor must run with none.
        p.setPlayHead ((flags & 16) != 0 ? nullptr : &head);
        const int channels = (flags & 32) != 0 ? 1 : 2;
        const int frames = in.raw<uint16_t>() % 8193;

        // Borrows the shared buffer's channels without allocating; frames may be 0.
        juce::AudioBuffer<float> audio (buffer.getArrayOfWritePointers(), channels, frames);
        // Up to 255 / 64, nearly 4, well above full scale, so the ceiling check below catches any
        // overshoot.
        const float level = static_cast<float> (in.byte()) / 64.0f;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, level * std::sin (0.05f * static_cast<float> (i * (c + 1))));
        juce::MidiBuffer midi;
        p.processBlock (audio, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const float x = audio.getSample (c, i);
                fuzzsupport::require (std::isfinite (x) && std::abs (x) <= drv::Limiter::ceiling);
            }
        fuzzsupport::require (std::isfinite (p.getBeatClock()));
    }
    return 0;
}
