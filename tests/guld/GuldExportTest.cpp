// The GULD export writers: which frames and notes reach the file, its format,
// its name, and what a failed write leaves behind.

#include "guld/GuldExport.h"
#include "guld/GuldFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
using guldtest::captureFrames;
using guldtest::expectWavOf;
using guldtest::filesIn;

// Each test gets a fresh folder, created in SetUp and deleted with everything in it by TearDown.
// The recorder starts unprepared until a test calls makeRing.
class GuldExportTest : public ::testing::Test
{
protected:
    juce::File folder = guldtest::freshTempFolder ("dravel-guld-export");
    trb::GuldRecorder recorder;

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (GuldExportTest, WavHoldsExactlyTheKeptPartOfTheSelection)
{
    // 4096 frames kept of 10 000 written: frames 5904 … 9999 are still there.
    guldtest::makeRing (recorder, 4096, 44100.0);
    // 10 000 frames go into a 4096-frame ring, so only frames 10 000 − 4096 = 5904 … 9999 survive.
    captureFrames (recorder, 0, 10000);

    // A selection [selStart, selEnd) and the frames the WAV must hold: its first frame and how
    // many.
    struct Case
    {
        uint64_t selStart, selEnd, first;
        int64_t frames;
    };
    // Traces: 5000…7000 is clipped to the kept start, giving 7000 − 5904 = 1096 frames. 9000…20000
    // is clipped to the present, giving 10 000 − 9000 = 1000 frames. 0…10000 gives all 4096, read
    // across the wrap.
    const Case cases[] {
        { 6000, 7000, 6000, 1000 },  // inside
        { 5000, 7000, 5904, 1096 },  // start scrolled out: only the kept part
        { 9000, 20000, 9000, 1000 }, // end beyond the present
        { 0, 10000, 5904, 4096 },    // everything, across the ring's wrap
        { 9999, 10000, 9999, 1 },
    };
    for (const auto& c : cases)
    {
        // The writer names the file itself from the product name and the current time; the test
        // only sees result.file.
        const auto result = trb::exportGuldWav (recorder, c.selStart, c.selEnd, folder, "DRAVEL");
        ASSERT_TRUE (result.written()) << c.selStart << " " << result.failure;
        EXPECT_EQ (result.file.getParentDirectory(), folder);
        expectWavOf (result.file, recorder, c.first, c.frames);
        // Deleted so the next case, and the emptiness check below, start from an empty folder.
        result.file.deleteFile();
    }

    // Nothing kept in the selection: no file and nothing to report.
    for (const auto& [selStart, selEnd] : { std::pair<uint64_t, uint64_t> { 100, 5904 }, { 10000, 12000 }, { 7000, 7000 } })
    {
        // The three cases are 100…5904, which ends where the kept part begins; 10 000…12 000,
        // which lies entirely after the present; and 7000…7000, an empty range.
        const auto result = trb::exportGuldWav (recorder, selStart, selEnd, folder, "DRAVEL");
        EXPECT_FALSE (result.written());
        // An empty failure text separates "nothing to export" from a write that went wrong.
        EXPECT_TRUE (result.failure.isEmpty());
    }
    EXPECT_TRUE (filesIn (folder).isEmpty());

    trb::GuldRecorder unprepared;
    // makeRing was never called on this recorder, so there is no ring to export.
    EXPECT_FALSE (trb::exportGuldWav (unprepared, 0, 100, folder, "DRAVEL").written());
}

TEST_F (GuldExportTest, NamesFollowTheProductAndLocalTime)
{
    // The month argument counts from 0, so this is 31 January; the final true reads the time as
    // local time.
    const juce::Time when (2025, 0, 31, 21, 5, 9, 0, true);
    EXPECT_EQ (trb::guldFileName ("DRAVEL", when, ".wav"), "DRAVEL GULD 2025-01-31 21.05.09.wav");
    EXPECT_EQ (trb::guldFileName ("TRAMBORG", when, ".mid"), "TRAMBORG GULD 2025-01-31 21.05.09.mid");

    guldtest::makeRing (recorder, 4096, 48000.0);
    captureFrames (recorder, 0, 100);
    const auto before = juce::Time::getCurrentTime();
    const auto file = trb::exportGuldWav (recorder, 0, 100, folder, "DRAVEL").file;
    const auto after = juce::Time::getCurrentTime();
    const auto name = file.getFileName();
    // Either name is accepted, because the clock may cross a second boundary during the export.
    EXPECT_TRUE (name == trb::guldFileName ("DRAVEL", before, ".wav") || name == trb::guldFileName ("DRAVEL", after, ".wav"))
        << name;
}

TEST_F (GuldExportTest, ASecondExportOfTheSameNameReplacesTheFirstWhole)
{
    guldtest::makeRing (recorder, 8192, 48000.0);
    captureFrames (recorder, 0, 8000);
    // A fixed name, so both writes below go to the same path.
    const auto target = folder.getChildFile ("DRAVEL GULD 2025-01-31 21.05.09.wav");

    ASSERT_TRUE (trb::writeGuldWavFile (recorder, { 0, 5000 }, target).written());
    ASSERT_TRUE (trb::writeGuldWavFile (recorder, { 7000, 8000 }, target).written());
    // The second write is shorter than the first; holding exactly 1000 frames proves no tail of
    // the earlier 5000 frames survives.
    expectWavOf (target, recorder, 7000, 1000);
    EXPECT_EQ (filesIn (folder).size(), 1); // no temporary file left beside it
}

TEST_F (GuldExportTest, AMissingFolderIsReportedAndNothingIsWritten)
{
    guldtest::makeRing (recorder, 4096, 48000.0);
    captureFrames (recorder, 0, 1000);

    // A plain file stands where the folder should be, so it cannot be created.
    const auto blocker = folder.getChildFile ("Zandrek");
    // An empty plain file now stands where the export's parent folder would have to be created.
    ASSERT_TRUE (blocker.create());
    const auto result = trb::exportGuldWav (recorder, 0, 1000, blocker.getChildFile ("DRAVEL GULD"), "DRAVEL");
    EXPECT_FALSE (result.written());
    EXPECT_FALSE (result.failure.isEmpty());
    // Only the blocker remains in the folder.
    EXPECT_EQ (filesIn (folder).size(), 1);
}

// Writes beyond a file-size limit fail as on a full disk (EFBIG in place of ENOSPC).
struct FileSizeLimit
{
    rlimit saved {};
    void (*savedHandler) (int) = nullptr;

    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        // By default, going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process. Ignoring the
        // signal makes the write return EFBIG instead, so the exporter sees an ordinary write
        // failure.
        savedHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        // The limit covers the whole test process until the destructor restores it.
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    // Restoring both on scope exit ties the limit to the single write inside the block that owns
    // this object.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, savedHandler);
    }
};

TEST_F (GuldExportTest, AFullDiskKeepsTheEarlierFileAndLeavesNoPartialOne)
{
    // At 24-bit stereo, 200 × 1024 frames need 6 bytes each, 1 228 800 bytes in all, far over the
    // 262 144-byte limit. The first file's 1000 frames take about 6000 bytes, well under it.
    guldtest::makeRing (recorder, 200 * 1024, 48000.0);
    captureFrames (recorder, 0, 200 * 1024);
    const auto target = folder.getChildFile ("DRAVEL GULD 2025-01-31 21.05.09.wav");
    ASSERT_TRUE (trb::writeGuldWavFile (recorder, { 0, 1000 }, target).written());

    trb::GuldExport result;
    {
        // Confined to this block, so the retry below runs without the limit.
        const FileSizeLimit limit (256 * 1024);
        result = trb::writeGuldWavFile (recorder, { 0, 200 * 1024 }, target);
    }
    EXPECT_FALSE (result.written());
    EXPECT_FALSE (result.failure.isEmpty());
    // The earlier 1000-frame file must still be whole and readable.
    expectWavOf (target, recorder, 0, 1000);
    EXPECT_EQ (filesIn (folder).size(), 1);

    // The recording is untouched: the same export succeeds once there is room.
    ASSERT_TRUE (trb::writeGuldWavFile (recorder, { 0, 200 * 1024 }, target).written());
    expectWavOf (target, recorder, 0, 200 * 1024);
}

// The MIDI file as read back: track events with their tick times.
struct MidiFileRead
{
    // The raw bytes are kept beside the parsed file so the header bytes can be compared directly.
    juce::MemoryBlock bytes;
    juce::MidiFile midi;
};

// Uses EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
// return void.
MidiFileRead readMidi (const juce::File& file)
{
    MidiFileRead r;
    EXPECT_TRUE (file.loadFileAsData (r.bytes));
    juce::MemoryInputStream in (r.bytes, false);
    EXPECT_TRUE (r.midi.readFrom (in));
    return r;
}

TEST_F (GuldExportTest, MidiWritesTempoMetreNamedLanesAndTheSelectedNotes)
{
    guldtest::makeRing (recorder, 4096, 48000.0);
    recorder.bpm = 124.0;
    const uint64_t selStart = 100000, selEnd = 200000;
    const trb::GuldEvent events[] {
        { selStart - 1, 0, 60, 100, 1 },     // before the selection
        { selStart, 0, 61, 100, 1 },         // at its start: tick 0, 216 ticks long
        { selStart + 48000, 0, 62, 200, 0 }, // one second in; velocity clipped, 30 ticks
        { selStart + 1000, 17, 200, 90, 4 }, // lane 17: channel 2, note 200 mod 128
        { selStart + 2000, 1, 64, 80, 2 },
        { selEnd, 0, 65, 100, 1 },           // at the end: left out
    };
    // Events are written straight into the ring's slots, and eventsWritten says how many are
    // valid.
    for (size_t k = 0; k < std::size (events); ++k)
        recorder.events[k] = events[k];
    recorder.eventsWritten = std::size (events);

    // Eighteen lanes, all with default names except lane 1, which is called "Hi-hat".
    const trb::MidiLanes lanes { 18, [] (int lane) { return lane == 1 ? juce::String ("Hi-hat") : trb::defaultLaneName (lane); } };
    const auto result = trb::exportGuldMidi (recorder, selStart, selEnd, folder, "DRAVEL", lanes);
    ASSERT_TRUE (result.written()) << result.failure;
    EXPECT_TRUE (result.file.getFileName().endsWith (".mid"));
    EXPECT_TRUE (result.file.getFileName().startsWith ("DRAVEL GULD "));

    const auto read = readMidi (result.file);
    const auto* header = static_cast<const uint8_t*> (read.bytes.getData());
    EXPECT_EQ (juce::String::toHexString (header, 14, 0), "4d546864000000060001001303c0"); // format 1, 19 tracks, 960 ticks
    // One track for tempo and metre, then one per lane: 1 + 18.
    ASSERT_EQ (read.midi.getNumTracks(), 19);

    const auto& tempo = *read.midi.getTrack (0);
    ASSERT_EQ (tempo.getNumEvents(), 3); // tempo, metre, end of track
    // 60 000 000 / 124 = 483 870.97 µs per quarter note, written as 483 870.
    EXPECT_EQ (juce::String::toHexString (tempo.getEventPointer (0)->message.getRawData(), 6, 0), "ff510307621e"); // 483 870 µs
    EXPECT_EQ (juce::String::toHexString (tempo.getEventPointer (1)->message.getRawData(), 7, 0), "ff580404020160");

    struct Note
    {
        int track, channel, note, velocity;
        double on, off;
    };
    // 124 × 960 / 60 / 48 000 ≈ 0.04133 ticks per frame, so 48 000 frames → 1984 ticks, 2000 → 83
    // and 1000 → 41 once rounded.
    const double ticksPerFrame = 124.0 * 960.0 / 60.0 / 48000.0;
    // Listed in the order the loop finds them: track by track, then in time within each track.
    // Track t holds lane t − 1, so lane 17 lands on track 18. 200 mod 128 = 72, and velocity 200
    // is clipped to 127.
    const Note expected[] {
        { 1, 1, 61, 100, 0, 216 },
        { 1, 1, 62, 127, std::round (48000 * ticksPerFrame), std::round (48000 * ticksPerFrame + 30) },
        { 2, 2, 64, 80, std::round (2000 * ticksPerFrame), std::round (2000 * ticksPerFrame + 432) },
        { 18, 2, 72, 90, std::round (1000 * ticksPerFrame), std::round (1000 * ticksPerFrame + 864) },
    };
    std::vector<Note> found;
    for (int t = 1; t < read.midi.getNumTracks(); ++t)
    {
        // A copy, because updateMatchedPairs changes the sequence.
        auto track = *read.midi.getTrack (t);
        const auto& name = track.getEventPointer (0)->message;
        EXPECT_TRUE (name.isTrackNameEvent());
        EXPECT_EQ (name.getTextFromTextMetaEvent(), lanes.name (t - 1));
        // Links each note-on to its note-off, so getTimeOfMatchingKeyUp can return the end tick.
        track.updateMatchedPairs();
        for (const auto* e : track)
            if (e->message.isNoteOn())
                found.push_back ({ t, e->message.getChannel(), e->message.getNoteNumber(), e->message.getVelocity(),
                                   e->message.getTimeStamp(), track.getTimeOfMatchingKeyUp (track.getIndexOf (e)) });
    }
    ASSERT_EQ (found.size(), std::size (expected));
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].track, expected[i].track) << i;
        EXPECT_EQ (found[i].channel, expected[i].channel) << i;
        EXPECT_EQ (found[i].note, expected[i].note) << i;
        EXPECT_EQ (found[i].velocity, expected[i].velocity) << i;
        // Compared exactly, since both sides are whole tick counts.
        EXPECT_EQ (found[i].on, expected[i].on) << i;
        EXPECT_EQ (found[i].off, expected[i].off) << i;
    }
}

TEST_F (GuldExportTest, MidiWithoutNotesInTheSelectionWritesNothing)
{
    guldtest::makeRing (recorder, 4096, 48000.0);
    EXPECT_FALSE (trb::exportGuldMidi (recorder, 0, 100000, folder, "DRAVEL", {}).written()); // no events at all

    recorder.events[0] = { 5000, 0, 60, 100, 1 };
    recorder.events[1] = { 6000, 3, 60, 100, 1 }; // a lane beyond laneCount
    recorder.eventsWritten = 2;
    // The end is exclusive, so the note at frame 5000 is left out.
    EXPECT_FALSE (trb::exportGuldMidi (recorder, 0, 5000, folder, "DRAVEL", {}).written());
    // The only event in this range is on lane 3; it is dropped, so nothing is written.
    EXPECT_FALSE (trb::exportGuldMidi (recorder, 5500, 7000, folder, "DRAVEL", {}).written());
    EXPECT_TRUE (filesIn (folder).isEmpty());

    const auto file = trb::exportGuldMidi (recorder, 5000, 5001, folder, "DRAVEL", {}).file;
    ASSERT_TRUE (file.existsAsFile());
    // With default lanes, lane 0's track is named "Spår 1".
    EXPECT_EQ (readMidi (file).midi.getTrack (1)->getEventPointer (0)->message.getTextFromTextMetaEvent(), juce::String::fromUTF8 ("Spår 1"));
}
} // namespace
