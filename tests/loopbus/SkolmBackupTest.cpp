#include "core/PluginProcessor.h"
#include "loopbus/RingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Frame f of a recording carries the exact 16-bit value f mod 30000 + 1 on the left, its negative on the right.
float frameValue (uint64_t f)
{
    return static_cast<float> (f % 30000 + 1) / 32767.0f;
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

// Checks the file's format and that its frames are recording frames first … first + length − 1.
void expectBackupOf (const juce::File& file, const trb::GuldRecorder& recorder, uint64_t first, int64_t length)
{
    auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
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

TEST (SkolmBackup, NothingRecordedGivesNoFile)
{
    drv::skolmBackupFile().deleteFile();
    DravelProcessor p;
    EXPECT_EQ (p.saveSkolmBackup(), juce::File());
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.saveSkolmBackup(), juce::File());
    EXPECT_FALSE (drv::skolmBackupFile().exists());
}

TEST (SkolmBackup, ProcessedOutputIsSavedWhole)
{
    DravelProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float t = static_cast<float> (block * 512 + i) / 48000.0f;
            buffer.setSample (0, i, 0.5f * std::sin (6.2831853f * 220.0f * t));
            buffer.setSample (1, i, 0.5f * std::sin (6.2831853f * 330.0f * t));
        }
        p.processBlock (buffer, midi);
    }

    const auto& recorder = p.getEngine().recorder;
    ASSERT_EQ (recorder.written.load(), 20u * 512u);
    const auto file = p.saveSkolmBackup();
    EXPECT_EQ (file, drv::skolmBackupFile());
    EXPECT_EQ (file.getParentDirectory(), drv::defaultRingFile().getParentDirectory());
    EXPECT_TRUE (file.existsAsFile());
    expectBackupOf (file, recorder, 0, 20 * 512);
}

TEST (SkolmBackup, KeepsTheNewestTwoMinutesAndReplacesTheLastBackup)
{
    constexpr double rate = 8000.0;
    DravelProcessor p;
    p.prepareToPlay (rate, 512);
    auto& recorder = p.getEngine().recorder;
    const auto capture = [&recorder] (uint64_t from, uint64_t to) {
        for (uint64_t f = from; f < to; ++f)
            recorder.capture (frameValue (f), -frameValue (f), true);
    };

    const uint64_t twoMinutes = static_cast<uint64_t> (120 * rate);
    capture (0, twoMinutes + 10000);
    const auto file = p.saveSkolmBackup();
    ASSERT_TRUE (file.existsAsFile());
    expectBackupOf (file, recorder, 10000, static_cast<int64_t> (twoMinutes));

    capture (twoMinutes + 10000, twoMinutes + 50000);
    EXPECT_EQ (p.saveSkolmBackup(), file);
    expectBackupOf (file, recorder, 50000, static_cast<int64_t> (twoMinutes));
    EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".part").exists());
}
TEST (SkolmBackup, AFailedWriteReportsNoFileAndLeavesNothingBehind)
{
    DravelProcessor p;
    p.prepareToPlay (8000.0, 512);
    for (int f = 0; f < 4000; ++f)
        p.getEngine().recorder.capture (frameValue (f), -frameValue (f), true);

    // A folder where the backup should go: the rename cannot replace it.
    const auto target = drv::skolmBackupFile();
    target.deleteFile();
    ASSERT_TRUE (target.createDirectory());
    EXPECT_EQ (p.saveSkolmBackup(), juce::File());
    EXPECT_TRUE (target.isDirectory());
    EXPECT_FALSE (target.getSiblingFile (target.getFileName() + ".part").exists());
    target.deleteRecursively();
}
} // namespace
