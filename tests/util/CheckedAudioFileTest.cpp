// Reading user audio files without trusting their headers.

#include "util/CheckedAudioFile.h"
#include "core/PluginProcessor.h"
#include "feed/FeedLoader.h"
#include "groove/DrumLoop.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class CheckedAudioFile : public ::testing::Test
{
protected:
    testfiles::TempFolder folder;
    const juce::File& dir = folder.dir;

    // A ramp, so a read can be checked sample by sample.
    static juce::AudioBuffer<float> ramp (int channels, int frames)
    {
        juce::AudioBuffer<float> audio (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, (float) ((i % 1000) - 500) / 1000.0f * (c == 0 ? 1.0f : -1.0f));
        return audio;
    }

    juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, int bits)
    {
        juce::MemoryBlock block;
        {
            auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), 48000.0, (unsigned) audio.getNumChannels(), bits, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return block;
    }

    juce::File save (const juce::String& name, const void* data, size_t bytes)
    {
        const auto file = dir.getChildFile (name);
        file.replaceWithData (data, bytes);
        return file;
    }
};

// Little-endian 32-bit field of a WAV header.
void pokeLE32 (juce::MemoryBlock& block, size_t at, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (juce::uint8) (value >> (8 * i));
}

size_t wavDataSizeField (const juce::MemoryBlock& block)
{
    juce::MemoryInputStream in (block, false);
    return (size_t) drv::pcmDataOffset (in) - 4;
}
} // namespace

TEST_F (CheckedAudioFile, ReadsWholeFilesOfEveryFormat)
{
    const auto audio = ramp (2, 20000);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (auto* format : std::initializer_list<juce::AudioFormat*> { &wav, &aiff, &flac })
    {
        const auto block = encode (*format, audio, 24);
        const auto file = save ("whole" + format->getFileExtensions()[0], block.getData(), block.getSize());
        const auto read = drv::readAudioFileChecked (file);
        ASSERT_TRUE (read.ok()) << read.failure;
        EXPECT_TRUE (read.warning.isEmpty()) << read.warning;
        EXPECT_EQ (read.sampleRate, 48000.0);
        ASSERT_EQ (read.audio.getNumChannels(), 2);
        ASSERT_EQ (read.audio.getNumSamples(), 20000) << format->getFormatName();
        for (int i = 0; i < 20000; i += 997)
            EXPECT_NEAR (read.audio.getSample (1, i), audio.getSample (1, i), 1e-6f);
    }
}

// A header that claims more than the bytes hold is read to the real end, and
// memory follows the bytes: a 32 KB file claiming 134 million frames yields
// its 8 thousand.
TEST_F (CheckedAudioFile, ClaimsBeyondTheBytesAreReadToTheRealEnd)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto audio = ramp (2, 8000);

    auto truncatedWav = encode (wav, audio, 16);
    truncatedWav.setSize (truncatedWav.getSize() - 4 * 3000);
    auto truncatedAiff = encode (aiff, audio, 16);
    truncatedAiff.setSize (truncatedAiff.getSize() - 4 * 3000);
    auto boastingWav = encode (wav, audio, 16);
    pokeLE32 (boastingWav, wavDataSizeField (boastingWav), 134000000u * 4u);

    const struct
    {
        const char* name;
        juce::MemoryBlock& bytes;
        int frames;
    } cases[] { { "cut.wav", truncatedWav, 5000 }, { "cut.aiff", truncatedAiff, 5000 }, { "boast.wav", boastingWav, 8000 } };
    for (const auto& c : cases)
    {
        const auto read = drv::readAudioFileChecked (save (c.name, c.bytes.getData(), c.bytes.getSize()));
        ASSERT_TRUE (read.ok()) << read.failure;
        EXPECT_EQ (read.audio.getNumSamples(), c.frames) << c.name;
        EXPECT_TRUE (read.warning.contains (c.name) && read.warning.contains ("real end")) << read.warning;
        EXPECT_NEAR (read.audio.getSample (0, c.frames - 1), audio.getSample (0, c.frames - 1), 1e-4f) << c.name;
    }
}

TEST_F (CheckedAudioFile, RefusesWhatItCannotReadAndNamesTheFileAndTheReason)
{
    juce::WavAudioFormat wav;
    const auto headerOnly = encode (wav, juce::AudioBuffer<float> (2, 0), 16);
    juce::MemoryBlock truncatedToHeader = encode (wav, ramp (2, 4000), 16);
    truncatedToHeader.setSize (wavDataSizeField (truncatedToHeader) + 4);

    // A stream of silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz).
    juce::MemoryBlock mp3;
    for (int frame = 0; frame < 40; ++frame)
    {
        juce::uint8 bytes[417] {};
        bytes[0] = 0xff;
        bytes[1] = 0xfb;
        bytes[2] = 0x90;
        bytes[3] = 0x64;
        mp3.append (bytes, sizeof (bytes));
    }
    const juce::String text = "not audio at all";
    // A frame of 5889 channels is larger than the framework's WAV reader can
    // take in one read: it would spin on the file for ever.
    juce::MemoryBlock wide = encode (wav, ramp (2, 4000), 16);
    auto* wideBytes = static_cast<char*> (wide.getData());
    const char fmtTag[] = "fmt ";
    const auto fmt = (size_t) (std::search (wideBytes, wideBytes + wide.getSize(), fmtTag, fmtTag + 4) - wideBytes);
    wideBytes[fmt + 10] = 0x01; // the channel count, little-endian: 0x1701
    wideBytes[fmt + 11] = 0x17;

    dir.getChildFile ("folder.wav").createDirectory();
    const struct
    {
        juce::File file;
        const char* reason;
    } cases[] {
        { dir.getChildFile ("missing.wav"), "not found" },
        { dir.getChildFile ("folder.wav"), "is a directory" },
        { save ("text.wav", text.toRawUTF8(), text.getNumBytesAsUTF8()), "unsupported format" },
        { save ("empty.wav", headerOnly.getData(), headerOnly.getSize()), "holds no audio" },
        { save ("header.wav", truncatedToHeader.getData(), truncatedToHeader.getSize()), "holds no audio" },
        { save ("song.mp3", mp3.getData(), mp3.getSize()), "MP3" },
        { save ("wide.wav", wide.getData(), wide.getSize()), "5889 channels" },
    };
    for (const auto& c : cases)
    {
        const auto read = drv::readAudioFileChecked (c.file);
        EXPECT_FALSE (read.ok()) << c.file.getFileName();
        EXPECT_TRUE (read.failure.startsWith (c.file.getFullPathName() + ": ")) << read.failure;
        EXPECT_TRUE (read.failure.contains (c.reason)) << read.failure;
        EXPECT_EQ (read.audio.getNumSamples(), 0);
    }

    drv::AudioFileLimits shortLimit;
    shortLimit.maxSeconds = 0.05;
    const auto longer = encode (wav, ramp (1, 4800), 16);
    const auto tooLong = drv::readAudioFileChecked (save ("long.wav", longer.getData(), longer.getSize()), shortLimit);
    EXPECT_TRUE (tooLong.failure.contains ("longer than")) << tooLong.failure;
}

// The feed loader and the groove reader take a file's length from its bytes,
// never from a header that claims more: a two-bar loop claiming 100 s, or
// about twelve hours, is read to its real end. (They used to trust the claim: the
// feed allocated the claimed length and padded the loop with silence, or
// dropped it as too long; the groove reader called both too long.)
TEST_F (CheckedAudioFile, FeedAndGrooveReadBoastingFilesToTheirRealEnd)
{
    groovetest::LoopRecipe recipe;
    recipe.groove = groovetest::shuffleGroove();
    recipe.bars = 2;
    recipe.kickOnBeats = true;
    const auto mono = groovetest::renderLoop (recipe, 48000.0);
    juce::AudioBuffer<float> loop (1, (int) mono.size());
    loop.copyFrom (0, 0, mono.data(), (int) mono.size());
    juce::WavAudioFormat wav;
    const auto honest = encode (wav, loop, 16);
    const auto truth = DravelProcessor::analyseGrooveFile (save ("honest.wav", honest.getData(), honest.getSize()),
                                                          [] { return false; });
    ASSERT_TRUE (truth.failure.isEmpty()) << truth.failure;

    for (const juce::uint32 claimedBytes : { 100u * 48000u * 2u, 0xfffffff0u })
    {
        auto boasting = honest;
        pokeLE32 (boasting, wavDataSizeField (boasting), claimedBytes);
        const auto file = save ("boast" + juce::String (claimedBytes) + ".wav", boasting.getData(), boasting.getSize());

        const auto feed = drv::loadFeedFiles ({ file.getFullPathName() }, {}, [] { return false; });
        ASSERT_NE (feed.list, nullptr) << claimedBytes;
        EXPECT_EQ ((*feed.list)[0]->left.size(), mono.size()) << claimedBytes;

        const auto groove = DravelProcessor::analyseGrooveFile (file, [] { return false; });
        EXPECT_TRUE (groove.failure.isEmpty()) << groove.failure;
        EXPECT_EQ (groove.analysis.bars, truth.analysis.bars) << claimedBytes;
        EXPECT_EQ (groove.analysis.bpm, truth.analysis.bpm) << claimedBytes;
    }
}
