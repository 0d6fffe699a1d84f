#pragma once
// WAV files for the tests that hand the product audio on disk: one writer, so
// every test writes its material the same way.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace testfiles
{
// The buffer as a WAV of `bits` bits at `rate`, replacing any file there;
// false when it could not be written.
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// A mono signal, the same on each of `channels` channels.
inline bool writeWav (const juce::File& file, const std::vector<float>& mono, double rate, int bits = 24,
                      int channels = 1)
{
    juce::AudioBuffer<float> audio (channels, static_cast<int> (mono.size()));
    for (int c = 0; c < channels; ++c)
        audio.copyFrom (c, 0, mono.data(), static_cast<int> (mono.size()));
    return writeWav (file, audio, rate, bits);
}
} // namespace testfiles
