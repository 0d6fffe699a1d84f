/*
 * Writes a stretch of the recorder's ring to a 24-bit stereo WAV, then checks the result.
 * writeGuldWav rejects ranges the ring cannot hold and opens the file empty. It hands the stream
 * to a WAV writer and feeds it through writeFrames, which reads the interleaved ring in fixed
 * chunks scaled by 1/32767. It then closes the writer and reopens the file with
 * readsBackWithLength to confirm channels, bit depth and frame count.
 */
#include "guld/GuldWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace trb
{
namespace
{
bool writeFrames (const GuldRecorder& recorder, uint64_t first, uint64_t end, juce::AudioFormatWriter& writer)
{
    // Two chunk buffers are reused for every chunk, so memory stays fixed however long the range
    // is.
    constexpr uint64_t chunk = 16384;
    std::vector<float> left (chunk), right (chunk);
    const float* channels[] { left.data(), right.data() };

    for (uint64_t frame = first; frame < end; frame += chunk)
    {
        const auto n = static_cast<int> (std::min (chunk, end - frame));
        for (int i = 0; i < n; ++i)
        {
            // A frame count modulo the capacity gives its ring slot: with capacity 1000, frame
            // 2503 sits in slot 503.
            const uint64_t slot = (frame + static_cast<uint64_t> (i)) % recorder.capacity;
            left[static_cast<size_t> (i)] = recorder.audio[2 * slot] / 32767.0f;
            right[static_cast<size_t> (i)] = recorder.audio[2 * slot + 1] / 32767.0f;
        }
        if (! writer.writeFromFloatArrays (channels, 2, n))
            return false;
    }
    return true;
}

bool readsBackWithLength (const juce::File& file, uint64_t frames)
{
    auto input = file.createInputStream();
    if (input == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // The released stream passes to the reader, or is deleted by the format when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.release(), true));
    return reader != nullptr && reader->numChannels == 2 && reader->bitsPerSample == 24
           && static_cast<uint64_t> (reader->lengthInSamples) == frames;
}
} // namespace

bool writeGuldWav (const GuldRecorder& recorder, uint64_t first, uint64_t end, const juce::File& file)
{
    // A range longer than the capacity would read frames the ring has already overwritten.
    if (recorder.capacity == 0 || first >= end || end - first > recorder.capacity)
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    // An existing file is opened at its end, so it is rewound and truncated to replace its
    // content.
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), recorder.sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    // The stream is released only once a writer exists, since a failed createWriterFor leaves the
    // stream with the caller.
    stream.release(); // the writer owns it now

    const bool complete = writeFrames (recorder, first, end, *writer);
    writer.reset(); // finishes the header and closes the file
    // The read-back catches a file that came out shorter than the frames sent.
    return complete && readsBackWithLength (file, end - first);
}
} // namespace trb
