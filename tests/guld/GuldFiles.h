#pragma once
// Recordings whose every frame can be recognised, and checks that a written WAV
// holds exactly a given stretch of one.

#include "TempFolder.h"
#include "dsp/GuldRecorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace guldtest
{
// Frame f carries the exact 16-bit value f mod 30000 + 1 on the left, its negative on the right.
inline float frameValue (uint64_t f)
{
    return static_cast<float> (f % 30000 + 1) / 32767.0f;
}

inline void captureFrames (trb::GuldRecorder& recorder, uint64_t from, uint64_t to)
{
    for (uint64_t f = from; f < to; ++f)
        recorder.capture (frameValue (f), -frameValue (f), true);
}

// A ring of `capacity` frames (a multiple of 1024) without the minutes-based sizing.
inline void makeRing (trb::GuldRecorder& recorder, uint64_t capacity, double rate)
{
    recorder.audio.assign (2 * capacity, 0);
    recorder.peaks.assign (capacity / 1024, 0);
    recorder.events.assign (trb::GuldRecorder::numEvents, trb::GuldEvent {});
    recorder.capacity = capacity;
    recorder.sampleRate = rate;
}

inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

// The file is 24-bit stereo at the recording's rate and holds frames first … first + length − 1.
inline void expectWavOf (const juce::File& file, const trb::GuldRecorder& recorder, uint64_t first, int64_t length)
{
    auto reader = openWav (file);
    ASSERT_NE (reader, nullptr) << file.getFullPathName();
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, recorder.sampleRate);
    ASSERT_EQ (reader->lengthInSamples, length);

    juce::AudioBuffer<float> audio (2, static_cast<int> (length));
    ASSERT_TRUE (reader->read (&audio, 0, static_cast<int> (length), 0, true, true));
    for (int i = 0; i < static_cast<int> (length); ++i)
    {
        const uint64_t slot = (first + static_cast<uint64_t> (i)) % recorder.capacity;
        ASSERT_NEAR (audio.getSample (0, i), recorder.audio[2 * slot] / 32767.0f, 1.0e-6f) << i;
        ASSERT_NEAR (audio.getSample (1, i), recorder.audio[2 * slot + 1] / 32767.0f, 1.0e-6f) << i;
    }
}

using testfiles::freshTempFolder;

// Files in a folder, hidden ones included.
inline juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*");
}
} // namespace guldtest
