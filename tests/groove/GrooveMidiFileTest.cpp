// Grooves as MIDI files: the clip DRAVEL writes, a clip dropped on the
// processor, and dravel-render's MIDI options, run as a user runs them.

#include "core/PluginProcessor.h"
#include "dsp/DnaTable.h"
#include "editor/GrooveMidiButton.h"
#include "groove/GrooveLoad.h"
#include "groove/GrooveMidiFile.h"
#include "tools/RenderRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace
{
// Offsets are measured in steps, but a clip stores whole ticks, so one tick expressed in steps is
// the rounding a written and reread offset may pick up; the tests use it as their tolerance.
constexpr double oneTick = 1.0 / drv::grooveTicksPerStep;

// Reads without adding matching note-offs. A file that fails to open or parse records a test
// failure and still returns the empty MidiFile, so the caller's later checks fail rather than
// crash.
juce::MidiFile readMidi (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    EXPECT_TRUE (in.openedOk() && midi.readFrom (in, false)) << file.getFullPathName();
    return midi;
}

void writeMidi (const juce::File& file, const juce::MidiFile& midi)
{
    // FileOutputStream writes onto the end of an existing file, so the old file is removed first;
    // otherwise the new clip would follow the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // Written as a type 1 file, unlike the processor's own clips, which the first test checks are
    // type 0.
    ASSERT_TRUE (midi.writeTo (out, 1));
}

// A bar of four beats at 100 BPM, 480 ticks per quarter, on drum channel notes 36 and 42.
juce::MidiFile drumClip (int numerator = 4)
{
    juce::MidiMessageSequence track;
    // 600000 microseconds per quarter is 100 BPM.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (600000));
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, 4));
    for (int eighth = 0; eighth < 8; ++eighth)
    {
        // At 480 ticks per quarter an eighth is 240 ticks, and odd eighths are pushed 40 ticks
        // late. Eighth 1 therefore sits at 280 ticks: sixteenth step 2 plus 40 of a sixteenth's
        // 120 ticks, which is the 1/3 step the loaded groove is expected to show.
        const double tick = eighth * 240.0 + (eighth % 2 == 1 ? 40.0 : 0.0);
        // Note 36 falls on eighths 0 and 4 (beats 1 and 3) and the other six use 42. Velocity is
        // 120 on the beats and 60 off them, giving the 0.5 accent ratio read back later.
        const int note = eighth % 4 == 0 ? 36 : 42;
        track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) (eighth % 2 ? 60 : 120)).withTimeStamp (tick));
        track.addEvent (juce::MidiMessage::noteOff (10, note).withTimeStamp (tick + 60));
    }
    // Links each note-on to its note-off, sixty ticks later, before the sequence is stored.
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    return midi;
}

// Members initialise in declaration order: the folder's path comes first, then the clip inside it,
// and dna is looked up from processor, which must stay declared above it. TemporaryFile only names
// a path, so SetUp makes it a directory and TearDown removes it with everything written there.
struct GrooveMidiFile : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File dir = folder.getFile();
    juce::File clip = dir.getChildFile ("clip.mid");
    DravelProcessor processor;
    juce::RangedAudioParameter& dna = *processor.parameterTree().getParameter ("dna");

    void SetUp() override { dir.createDirectory(); }
    void TearDown() override { dir.deleteRecursively(); }

    // An empty string means the clip was accepted.
    juce::String load() { return groovetest::loadAndWait (processor, clip); }
};
} // namespace

TEST_F (GrooveMidiFile, TheClipIsOneBarAt960TicksAndReadsBackWithItsTempo)
{
    const auto groove = drv::blockPattern (6, {});
    ASSERT_TRUE (drv::writeGrooveMidiFile (groove, 131.0, "DRAVEL DETROIT", clip));

    const auto midi = readMidi (clip);
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 1);
    int notes = 0;
    double end = 0.0;
    for (const auto* e : *midi.getTrack (0))
    {
        notes += e->message.isNoteOn() ? 1 : 0;
        if (e->message.isNoteOnOrOff())
        {
            EXPECT_EQ (e->message.getChannel(), 10);
        }
        end = std::max (end, e->message.getTimeStamp());
    }
    EXPECT_EQ (notes, 16);
    // Sixteen note-ons on channel 10 and a last event at 3840 ticks (four quarters of 960) show
    // that the clip spans exactly one 4/4 bar.
    EXPECT_EQ (end, 3840.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (clip.loadFileAsData (bytes));
    // The header is the four-byte tag, a four-byte length and then the two-byte big-endian format,
    // so byte 9 holds the format's low byte.
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[9], 0) << "format 0";

    const auto read = drv::readGrooveMidiFile (clip);
    ASSERT_EQ (read.failure, nullptr);
    EXPECT_NEAR (read.analysis.bpm, 131.0, 0.001);
    for (int s = 0; s < 16; ++s)
        EXPECT_NEAR (read.analysis.pattern.offset[s], groove.offset[s], oneTick) << s;
}

TEST_F (GrooveMidiFile, ADroppedClipBecomesEgen)
{
    writeMidi (clip, drumClip());
    EXPECT_EQ (load(), "");
    // Acceptance also moves the dna choice to the custom groove's index.
    EXPECT_EQ (dna.getValue(), dna.convertTo0to1 (drv::customDnaIndex));
    ASSERT_TRUE (processor.hasUserGroove());
    const auto groove = processor.getCustomGroove();
    for (int s = 0; s < 16; ++s)
    {
        // Only even steps are played. Step 2 of each beat holds the late off-beat, 40 of 120 ticks
        // or 1/3 step, at half the beats' velocity (60 against 120). Odd steps keep velocity 0 and
        // offset 0.
        const bool offBeat = s % 4 == 2;
        EXPECT_NEAR (groove.offset[s], offBeat ? 40.0 / 120.0 : 0.0, oneTick) << s;
        EXPECT_NEAR (groove.velocity[s], s % 2 == 1 ? 0.0 : offBeat ? 0.5 : 1.0, 1.0 / 127.0) << s;
    }
    EXPECT_EQ (processor.chosenGroove().name, "EGEN");
}

TEST_F (GrooveMidiFile, AFileThatCannotBeReadChangesNothingAndSaysWhy)
{
    // Each case rewrites the same clip path before it is loaded.
    groovetest::expectEachRefused (processor, clip, {
        { "missing", [] (const juce::File& f) { f.deleteFile(); }, "Kan inte läsa filen" },
        { "not MIDI", [] (const juce::File& f) { f.replaceWithText ("MThd, or so it says"); }, "Kan inte läsa filen" },
        { "cut short",
          [] (const juce::File& f) {
              writeMidi (f, drumClip());
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              // Dropping the last nine bytes cuts into the final track chunk, whose header still
              // declares the full length.
              f.replaceWithData (bytes.getData(), bytes.getSize() - 9);
          },
          "Kan inte läsa filen" },
        { "SMPTE time",
          [] (const juce::File& f) {
              // The header's division set to 25 frames of 40 ticks by hand: the
              // framework's own setter shifts a negative number.
              writeMidi (f, drumClip());
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              // Bytes 12 and 13 are the header's division field, after the tag, length, format and
              // track count; a set high bit there marks SMPTE timing.
              bytes[12] = (char) 0xE7;
              bytes[13] = 40;
              f.replaceWithData (bytes.getData(), bytes.getSize());
          },
          "Kan inte läsa filen" },
        { "tempo only",
          [] (const juce::File& f) {
              // Only a tempo event and no notes.
              juce::MidiMessageSequence track;
              track.addEvent (juce::MidiMessage::tempoMetaEvent (500000));
              juce::MidiFile midi;
              midi.setTicksPerQuarterNote (960);
              midi.addTrack (track);
              writeMidi (f, midi);
          },
          "Inga noter i filen" },
        { "3/4", [] (const juce::File& f) { writeMidi (f, drumClip (3)); }, "Takten är inte 4/4" },
        { "three notes",
          [] (const juce::File& f) {
              // Three kicks a quarter apart with no tempo or meter events: notes exist, but too
              // few to form a rhythm.
              juce::MidiMessageSequence track;
              for (int beat = 0; beat < 3; ++beat)
                  track.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100).withTimeStamp (beat * 960.0));
              juce::MidiFile midi;
              midi.setTicksPerQuarterNote (960);
              midi.addTrack (track);
              writeMidi (f, midi);
          },
          "Hittar ingen rytm" },
        { "too large",
          [] (const juce::File& f) {
              writeMidi (f, drumClip());
              // The stream opens at the end of the clip just written, so the valid clip is
              // followed by 5 MiB of zeros (5 << 20 bytes), making the file too large.
              juce::FileOutputStream out (f);
              juce::MemoryBlock padding (5u << 20, true);
              out.write (padding.getData(), padding.getSize());
          },
          "Loopen är för lång" },
    });
}

TEST_F (GrooveMidiFile, RenderWritesTheChosenGrooveAndReadsClips)
{
    using rendertest::runRender;
    const auto out = dir.getChildFile ("909 shuffle.mid");
    // dna=1 chooses the pattern compared below as blockPattern(1); the run must print its name and
    // write a clip at 128 BPM.
    const auto written = runRender ({ "--set", "dna=1", "--bpm", "128", "--groove-midi-out", out.getFullPathName() });
    ASSERT_EQ (written.exitCode, 0) << written.output;
    EXPECT_TRUE (written.output.contains ("909 SHUFFLE")) << written.output;
    const auto read = drv::readGrooveMidiFile (out);
    ASSERT_EQ (read.failure, nullptr);
    EXPECT_NEAR (read.analysis.bpm, 128.0, 0.001);
    const auto shuffle = drv::blockPattern (1, {});
    for (int s = 0; s < 16; ++s)
        EXPECT_NEAR (read.analysis.pattern.offset[s], shuffle.offset[s], oneTick) << s;

    // The clip read back prints the same steps, and renders as EGEN.
    const auto extracted = runRender ({ "--extract-groove", out.getFullPathName() });
    ASSERT_EQ (extracted.exitCode, 0) << extracted.output;
    EXPECT_TRUE (extracted.output.contains ("tempo 128.00 BPM, 1 bar\n")) << extracted.output;
    // Every line after the "hits" header is one step's row. Cells are split on whitespace with
    // empties dropped, and the second cell is the offset, checked with 0.0015 allowed for printed
    // rounding plus one tick.
    const auto rows = juce::StringArray::fromLines (extracted.output.fromFirstOccurrenceOf ("hits\n", false, false));
    ASSERT_GE (rows.size(), 16) << extracted.output;
    for (int s = 0; s < 16; ++s)
    {
        auto cells = juce::StringArray::fromTokens (rows[s], false);
        cells.removeEmptyStrings();
        ASSERT_EQ (cells.size(), 5) << rows[s];
        EXPECT_NEAR (cells[1].getDoubleValue(), shuffle.offset[s], 0.0015 + oneTick) << rows[s];
    }

    // With a groove file given, the printed parameters must show the clip taken as the custom
    // groove.
    const auto used = runRender ({ "--groove", out.getFullPathName(), "--print-params" });
    EXPECT_EQ (used.exitCode, 0) << used.output;
    EXPECT_TRUE (used.output.contains ("EGEN")) << used.output;

    // A clip that cannot be read stops the render before anything is written.
    clip.replaceWithText ("not a clip");
    const auto wav = dir.getChildFile ("out.wav");
    // The output path is listed before --groove, and the unreadable clip must still stop the run
    // with a nonzero exit code and no wav on disk.
    const auto bad = runRender ({ "--silence", "1", wav.getFullPathName(), "--groove", clip.getFullPathName() });
    EXPECT_NE (bad.exitCode, 0);
    EXPECT_TRUE (bad.output.contains ("clip.mid: Cannot read")) << bad.output;
    EXPECT_FALSE (wav.exists());
}

TEST_F (GrooveMidiFile, TheEditorsButtonWritesTheGroovePlayingNow)
{
    // The test program's home is a fresh folder of its own (app_main.cpp).
    GrooveMidiButton button (processor);
    // Choice index 3 selects the pattern compared below as blockPattern(3), and its name gives the
    // clip's file name.
    dna.setValueNotifyingHost (dna.convertTo0to1 (3.0f));
    const auto drunk = button.writeClip();
    EXPECT_EQ (drunk.getFileName(), "DRAVEL BERUSAD GUNG.mid");
    EXPECT_EQ (drunk.getParentDirectory().getFileName(), "DRAVEL Groove");
    const auto read = drv::readGrooveMidiFile (drunk);
    ASSERT_EQ (read.failure, nullptr);
    const auto played = drv::blockPattern (3, {});
    for (int s = 0; s < 16; ++s)
        EXPECT_NEAR (read.analysis.pattern.offset[s], played.offset[s], oneTick) << s;

    // EGEN changes from loop to loop: each clip keeps a name of its own.
    writeMidi (clip, drumClip());
    ASSERT_EQ (load(), "");
    // A second clip from a custom groove must not reuse a name; only the name's prefix is checked.
    const auto custom = button.writeClip();
    EXPECT_TRUE (custom.getFileName().startsWith ("DRAVEL EGEN 2")) << custom.getFileName();
    EXPECT_NE (custom, drunk);
    // The clips live in the program's home, outside the fixture's folder that TearDown removes, so
    // they are deleted here.
    drunk.getParentDirectory().deleteRecursively();
}
