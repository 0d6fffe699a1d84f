/*
 * Checks the processor's backup of its recording into a WAV file. An empty recording gives an
 * empty File and no file, and processed output is saved whole next to the ring file. Only the
 * newest two minutes are kept, each save replacing the last, and a failed write reports an empty
 * File and leaves no temporary file. Frames enter through processBlock or directly through the
 * recorder's capture, and expectWavOf compares the file with the recorder from a start frame over
 * a length.
 */
#include "core/PluginProcessor.h"
#include "guld/GuldFiles.h"
#include "loopbus/RingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using guldtest::expectWavOf;
using guldtest::frameValue;

TEST (SkolmBackup, NothingRecordedGivesNoFile)
{
    // Removing any backup left by an earlier test lets the final exists check show this test wrote
    // none.
    drv::skolmBackupFile().deleteFile();
    DravelProcessor p;
    // Both before prepare and after it, with nothing captured, the save returns an empty File.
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
    // 20 blocks of 512 give 10240 frames, all of them recorded.
    ASSERT_EQ (recorder.written.load(), 20u * 512u);
    const auto file = p.saveSkolmBackup();
    EXPECT_EQ (file, drv::skolmBackupFile());
    EXPECT_EQ (file.getParentDirectory(), drv::defaultRingFile().getParentDirectory());
    EXPECT_TRUE (file.existsAsFile());
    expectWavOf (file, recorder, 0, 20 * 512);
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

    // At 8000 Hz two minutes are 960000 frames, so capturing 970000 leaves the oldest 10000 out of
    // the backup.
    const uint64_t twoMinutes = static_cast<uint64_t> (120 * rate);
    capture (0, twoMinutes + 10000);
    const auto file = p.saveSkolmBackup();
    ASSERT_TRUE (file.existsAsFile());
    expectWavOf (file, recorder, 10000, static_cast<int64_t> (twoMinutes));

    // 40000 more frames move the window's start to 50000, and the save reuses the same path.
    capture (twoMinutes + 10000, twoMinutes + 50000);
    EXPECT_EQ (p.saveSkolmBackup(), file);
    expectWavOf (file, recorder, 50000, static_cast<int64_t> (twoMinutes));
    // The write goes through a sibling with ".part" appended, which must be gone after a
    // successful save.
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
    // Even on failure the temporary sibling must not remain.
    EXPECT_FALSE (target.getSiblingFile (target.getFileName() + ".part").exists());
    // Removing the folder lets later tests write the backup.
    target.deleteRecursively();
}
} // namespace
