/*
 * Tests loadFeedFiles, which turns folders and named files into a list of loops sorted by name,
 * each with its bar count, three traits and left and right samples, and counts the files it
 * skipped or dropped. The helpers synthesise drum loops and sines, write them into a temporary
 * folder in a chosen audio format and load with a stop callback that never stops. `named` then
 * finds a loop by its file name without the extension. The tests cover bar detection, the order of
 * traits between sounds, decoding and sorting of mixed formats including a subfolder, skipped bad
 * files, the limits on length, memory and file count, and the stop callback.
 */
#include "feed/FeedLoader.h"

#include "groove/DrumLoop.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every file is written at 44.1 kHz; the memory limit further down is sized from this rate.
constexpr double rate = 44100.0;

using Folder = testfiles::TempFolder;

// Hats on every eighth (or as many per beat as asked) and a kick on every
// beat, for `bars` bars at `bpm`.
std::vector<float> drumLoop (double bpm, int bars, int hitsPerBeat = 2, bool kicks = true)
{
    // Traced at 120 BPM with 2 bars: a beat is 0.5 s, so 8 beats give a 4 s render with kicks on
    // each beat and hats on each half beat.
    std::vector<groovetest::Hit> hits;
    const double beat = 60.0 / bpm;
    for (int b = 0; b < bars * 4; ++b)
    {
        if (kicks)
            hits.push_back ({ b * beat, 0.9f, groovetest::Voice::kick });
        for (int h = 0; h < hitsPerBeat; ++h)
            hits.push_back ({ (b + (double) h / hitsPerBeat) * beat, 0.5f, groovetest::Voice::hat });
    }
    return groovetest::render (hits, rate, bars * 4 * beat);
}

std::vector<float> sine (double hz, double seconds, float level = 0.5f)
{
    // The length is truncated to whole samples: 8 s gives 352 800 samples.
    std::vector<float> out ((size_t) (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = level * (float) std::sin (2.0 * M_PI * hz * (double) i / rate);
    return out;
}

juce::File write (const juce::File& file, juce::AudioFormat& format, const std::vector<float>& left,
                  const std::vector<float>* right = nullptr, int bits = 16)
{
    // Any earlier file is deleted first so that the stream writes a fresh file.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    const unsigned channels = right != nullptr ? 2 : 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, channels, bits, {}, format.getQualityOptions().size() > 4 ? 4 : 0));
    EXPECT_NE (writer, nullptr) << file.getFileName();
    if (writer == nullptr)
        return file;
    // The writer was created and now owns the stream, so the unique_ptr lets go of it; on failure
    // the unique_ptr still owns the stream and deletes it.
    stream.release();
    // For mono the second pointer is null, but `channels` is 1, so it is not read.
    const float* data[] { left.data(), right != nullptr ? right->data() : nullptr };
    writer->writeFromFloatArrays (data, (int) channels, (int) left.size());
    return file;
}

juce::File writeWav (const juce::File& file, const std::vector<float>& mono)
{
    juce::WavAudioFormat wav;
    return write (file, wav, mono);
}

drv::FeedLoadResult load (const juce::StringArray& paths, drv::FeedLoadLimits limits = {})
{
    // The stop callback always returns false, so the load runs to the end.
    return drv::loadFeedFiles (paths, limits, [] { return false; });
}

const drv::LoopSet* named (const drv::FeedLoadResult& r, const std::string& name)
{
    // Gives null when the load produced no list or when no loop has that name.
    if (r.list != nullptr)
        for (const auto& loop : *r.list)
            if (loop->name == name)
                return loop.get();
    return nullptr;
}
} // namespace

TEST (FeedLoader, BarsComeFromTheHitsAndLengthOrFromTheName)
{
    Folder folder;
    struct Case
    {
        const char* name;
        double bpm;
        int bars;
        int hitsPerBeat;
        int expectedBars;
    };
    // 9.6 s could be 4 bars at 100 BPM or 5 at 125: the hits decide. Hits on
    // quarter notes at 118 BPM fit 5 bars at 147.5 just as well; the
    // power-of-two length wins. A tempo in the name overrides the hits.
    const Case cases[] { { "groove a", 120.0, 2, 2, 2 },        { "groove b", 100.0, 4, 2, 4 },
                         { "groove c", 128.0, 8, 2, 8 },        { "groove d 172bpm", 172.0, 4, 2, 4 },
                         { "groove e 60bpm", 120.0, 4, 2, 2 },  { "groove f", 118.0, 4, 1, 4 } };
    for (const Case& c : cases)
        writeWav (folder.dir.getChildFile (juce::String (c.name) + ".wav"), drumLoop (c.bpm, c.bars, c.hitsPerBeat));

    // Both the hits and the length are needed: "groove e 60bpm" is 4 bars at 120 BPM, which is 8
    // s, and at 60 BPM a bar is 4 s, so the name gives 2 bars.
    const auto result = load ({ folder.dir.getFullPathName() });
    ASSERT_NE (result.list, nullptr);
    EXPECT_EQ (result.skipped, 0);
    for (const Case& c : cases)
    {
        const auto* loop = named (result, c.name);
        ASSERT_NE (loop, nullptr) << c.name;
        EXPECT_EQ (loop->bars, c.expectedBars) << c.name;
    }
}

TEST (FeedLoader, ALoopWithoutHitsFallsBackToItsLength)
{
    Folder folder;
    // A plain sine has no hits, so the 8-second length alone decides; the test expects 4 bars.
    writeWav (folder.dir.getChildFile ("pad.wav"), sine (220.0, 8.0));
    const auto result = load ({ folder.dir.getFullPathName() });
    ASSERT_NE (named (result, "pad"), nullptr);
    EXPECT_EQ (named (result, "pad")->bars, 4);
}

TEST (FeedLoader, TraitsDescribeTheSound)
{
    Folder folder;
    writeWav (folder.dir.getChildFile ("hats.wav"), drumLoop (120.0, 2, 4, false));
    auto bass = sine (55.0, 4.0, 0.8f);
    // hitsPerBeat 0 with kicks on gives kicks only, which are added under the 55 Hz sine to make
    // the low loop.
    const auto kicks = drumLoop (120.0, 2, 0);
    for (size_t i = 0; i < bass.size() && i < kicks.size(); ++i)
        bass[i] += kicks[i];
    writeWav (folder.dir.getChildFile ("bass.wav"), bass);

    const auto result = load ({ folder.dir.getFullPathName() });
    const auto* hats = named (result, "hats");
    const auto* low = named (result, "bass");
    ASSERT_NE (hats, nullptr);
    ASSERT_NE (low, nullptr);
    // Trait 0 must be higher for hats, trait 1 must be higher for hats and trait 2 must be higher
    // for the low loop, by the margins shown; every trait lies in 0…1.
    EXPECT_GT (hats->traits[0], low->traits[0] + 0.2f) << "brightness";
    EXPECT_GT (hats->traits[1], low->traits[1] + 0.2f) << "onset density";
    EXPECT_GT (low->traits[2], hats->traits[2] + 0.3f) << "low-end share";
    for (const auto* loop : { hats, low })
        for (float t : loop->traits)
        {
            EXPECT_GE (t, 0.0f);
            EXPECT_LE (t, 1.0f);
        }
}

TEST (FeedLoader, MixedFormatsAreDecodedAndSortedByName)
{
    Folder folder;
    const auto left = drumLoop (120.0, 1);
    std::vector<float> right (left.size(), 0.25f);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    write (folder.dir.getChildFile ("b stereo.wav"), wav, left, &right, 24);
    write (folder.dir.getChildFile ("a mono.aiff"), aiff, left);
    write (folder.dir.getChildFile ("d.flac"), flac, left);
    // The files cover 24-bit stereo WAV, mono AIFF, FLAC, stereo Ogg, a WAV in a subfolder and a
    // text file.
    write (folder.dir.getChildFile ("c10.ogg"), ogg, left, &left);
    write (folder.dir.getChildFile ("c9.wav"), wav, left);
    folder.dir.getChildFile ("sub").createDirectory();
    write (folder.dir.getChildFile ("sub").getChildFile ("e deeper.wav"), wav, left);
    folder.dir.getChildFile ("readme.txt").replaceWithText ("not a loop");

    const auto result = load ({ folder.dir.getFullPathName() });
    ASSERT_NE (result.list, nullptr);
    EXPECT_EQ (result.skipped, 0) << "files that are not audio by name are not counted";
    std::vector<std::string> names;
    for (const auto& loop : *result.list)
        names.push_back (loop->name);
    // "c9" sorts before "c10", so the order compares the numbers within names, and "e deeper"
    // shows that subfolders are searched.
    EXPECT_EQ (names, (std::vector<std::string> { "a mono", "b stereo", "c9", "c10", "d", "e deeper" }));
    // `files` keeps the full path of each loaded file in the same order as the list.
    ASSERT_EQ (result.files.size(), 6);
    EXPECT_EQ (result.files[1], folder.dir.getChildFile ("b stereo.wav").getFullPathName());

    const auto* mono = named (result, "a mono");
    EXPECT_EQ (mono->left, mono->right) << "a mono file plays on both sides";
    const auto* stereo = named (result, "b stereo");
    // The right channel was written as a constant 0.25, so any sample checks it to within 24-bit
    // rounding.
    EXPECT_NEAR (stereo->right[100], 0.25f, 1e-4f);
    EXPECT_EQ (stereo->left.size(), left.size());
}

TEST (FeedLoader, BadFilesAreSkippedAndCounted)
{
    Folder folder;
    writeWav (folder.dir.getChildFile ("good.wav"), drumLoop (120.0, 1));
    folder.dir.getChildFile ("empty.wav").create();
    folder.dir.getChildFile ("garbage.wav").replaceWithText (juce::String::repeatedString ("RIFF?junk", 500));
    auto truncated = folder.dir.getChildFile ("truncated.flac");
    {
        juce::FlacAudioFormat flac;
        write (truncated, flac, drumLoop (120.0, 1));
        juce::MemoryBlock bytes;
        truncated.loadFileAsData (bytes);
        // Only the first 40 bytes of the FLAC file are kept.
        truncated.replaceWithData (bytes.getData(), 40);
    }
    writeWav (folder.dir.getChildFile ("no frames.wav"), {});
    const auto text = folder.dir.getChildFile ("named directly.txt");
    text.replaceWithText ("hello");

    // Seven skips: empty.wav, garbage.wav, truncated.flac, no frames.wav, the named .txt file,
    // missing.wav and the relative path. The .txt file inside the folder is not counted when the
    // folder is scanned, only when it is named directly.
    const auto result = load ({ folder.dir.getFullPathName(), text.getFullPathName(),
                                folder.dir.getChildFile ("missing.wav").getFullPathName(), "relative/path.wav" });
    ASSERT_NE (result.list, nullptr);
    ASSERT_EQ (result.list->size(), 1u);
    EXPECT_EQ ((*result.list)[0]->name, "good");
    EXPECT_EQ (result.skipped, 7);
}

TEST (FeedLoader, LimitsSkipLongFilesAndCapTheMemory)
{
    Folder folder;
    writeWav (folder.dir.getChildFile ("a short.wav"), drumLoop (120.0, 1));
    writeWav (folder.dir.getChildFile ("b long.wav"), drumLoop (120.0, 4));
    writeWav (folder.dir.getChildFile ("c short.wav"), drumLoop (120.0, 1));

    drv::FeedLoadLimits limits;
    // At 120 BPM one bar is 2 s, within the 3 s limit, and four bars are 8 s, so only "b long" is
    // skipped.
    limits.maxSecondsPerFile = 3.0;
    auto result = load ({ folder.dir.getFullPathName() }, limits);
    ASSERT_NE (result.list, nullptr);
    EXPECT_EQ (result.list->size(), 2u);
    EXPECT_EQ (result.skipped, 1);

    // Room for one two-second stereo float file only.
    limits = {};
    // 2.5 s × 44 100 = 110 250 frames × 2 channels × 4 bytes = 882 000 bytes. A 2 s file takes 705
    // 600 bytes as stereo float, so the second file no longer fits.
    limits.maxTotalBytes = (int64_t) (2.5 * rate) * 2 * 4;
    result = load ({ folder.dir.getChildFile ("a short.wav").getFullPathName(),
                     folder.dir.getChildFile ("c short.wav").getFullPathName() },
                   limits);
    ASSERT_NE (result.list, nullptr);
    EXPECT_EQ (result.list->size(), 1u);
    EXPECT_EQ (result.skipped, 1);

    // Files beyond the limit are counted, whether found in a folder or named.
    limits = {};
    limits.maxFiles = 2;
    // The folder's three files fill two places and drop one; the expected counts leave the second
    // naming of "a short.wav" neither skipped nor dropped.
    result = load ({ folder.dir.getFullPathName(), folder.dir.getChildFile ("a short.wav").getFullPathName() }, limits);
    EXPECT_EQ (result.list->size(), 2u);
    EXPECT_EQ (result.skipped, 0);
    EXPECT_EQ (result.dropped, 1);
    limits.maxFiles = 1;
    // One place for three folder files drops two, and missing.wav is still counted as skipped
    // rather than dropped.
    result = load ({ folder.dir.getFullPathName(), folder.dir.getChildFile ("missing.wav").getFullPathName() }, limits);
    EXPECT_EQ (result.list->size(), 1u);
    EXPECT_EQ (result.skipped, 1);
    EXPECT_EQ (result.dropped, 2);
}

TEST (FeedLoader, NothingUsableGivesNoListAndAStopEndsTheLoad)
{
    Folder folder;
    folder.dir.getChildFile ("broken.wav").replaceWithText ("no audio here");
    const auto nothing = load ({ folder.dir.getFullPathName() });
    // When not one file can be used the list is null, not empty, and the bad file is still
    // counted.
    EXPECT_EQ (nothing.list, nullptr);
    EXPECT_EQ (nothing.skipped, 1);

    writeWav (folder.dir.getChildFile ("fine.wav"), drumLoop (120.0, 1));
    // A stop callback that returns true gives a null list even though "fine.wav" is valid.
    const auto stopped = drv::loadFeedFiles ({ folder.dir.getFullPathName() }, {}, [] { return true; });
    EXPECT_EQ (stopped.list, nullptr);
}
