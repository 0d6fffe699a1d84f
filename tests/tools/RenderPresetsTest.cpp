// dravel-render's presets and state files, run as the separate program.

#include "tools/RenderRun.h"

#include <gtest/gtest.h>

using rendertest::runRender;

namespace
{
// --print-params: the id, the English name from column 16, the value and
// its text from column 37.
juce::String lineOf (const juce::String& printed, const juce::String& id)
{
    // Each printed line is matched on the text before its first space, so id "mix" never picks up
    // a line whose id merely starts with "mix"; the first matching line is returned.
    for (const auto& line : juce::StringArray::fromLines (printed))
        if (line.upToFirstOccurrenceOf (" ", false, false) == id)
            return line;
    // An id that is not printed gives an empty string, so valueLine and nameOf return empty text
    // and the EXPECT reports a plain mismatch.
    return {};
}

juce::String valueLine (const juce::String& printed, const juce::String& id)
{
    // substring (36) keeps everything from zero-based index 36, which is column 37, and trim drops
    // the padding, so the mix line yields "0.3  30 %".
    return lineOf (printed, id).substring (36).trim();
}

juce::String nameOf (const juce::String& printed, const juce::String& id)
{
    // Indices 15 to 34 are columns 16 through 35, a field of 20 characters; trim strips its
    // padding so "Feedback" comes back bare.
    return lineOf (printed, id).substring (15, 35).trim();
}
} // namespace

TEST (RenderPresets, ListsTheFortyEightPresetsByFamily)
{
    // --list-presets is given no audio files at all.
    const auto run = runRender ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // trimEnd removes the final newline so fromLines yields no empty last entry, which would spoil
    // both lines[size - 1] and the count.
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    // Family headings stand alone, while each preset line has its index right-aligned in four
    // columns and then two spaces before the name, as "   0" and "  47" show.
    EXPECT_EQ (lines[0], "SNETT");
    EXPECT_EQ (lines[1], "   0  Svajig Golvbrunn");
    EXPECT_TRUE (lines.contains ("DUB"));
    EXPECT_TRUE (lines.contains ("   8  Kondens"));
    EXPECT_EQ (lines[lines.size() - 1], juce::String::fromUTF8 ("  47  Sista L\xc3\xa5ten"));
    // Every line counts, headings included, so a stray blank or repeated line changes the total.
    EXPECT_EQ (lines.size(), 48 + 6 + 5);
}

TEST (RenderPresets, PresetSetAndStateFilesCarryOverWithoutRendering)
{
    // TemporaryFile gives a unique path for the state, removed when the test ends.
    const juce::TemporaryFile stateFile (".state");
    const auto path = stateFile.getFile().getFullPathName();
    // No audio input or output is passed: the tool must apply the preset and the override, print
    // and save the state without rendering anything.
    const auto first = runRender ({ "--preset", "Kondens", "--set", "mix=0.3", "--print-params", "--state-out", path });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    // The value column shows the raw value and then its text; mix reads 0.3 and "30 %", so the
    // --set override replaced the preset's value.
    EXPECT_EQ (valueLine (first.output, "dna"), "6  DETROIT");
    EXPECT_EQ (valueLine (first.output, "mix"), "0.3  30 %");
    // kanslighet is never set, so its 0.6 comes from the preset alone.
    EXPECT_EQ (valueLine (first.output, "kanslighet"), "0.6  60 %");

    // The saved state alone must reproduce the printout exactly, so it holds the preset's values
    // together with the override.
    const auto again = runRender ({ "--state-in", path, "--print-params" });
    ASSERT_EQ (again.exitCode, 0) << again.output;
    EXPECT_EQ (again.output, first.output);

    // Index 8 must name the same preset as "Kondens", matching the listing's "   8  Kondens".
    const auto byIndex = runRender ({ "--preset", "8", "--set", "mix=0.3", "--print-params" });
    EXPECT_EQ (byIndex.output, first.output);

    // Beside each id, the name the English editor shows.
    const struct
    {
        const char* id;
        const char* name;
    } names[] { { "aterkoppling", "Feedback" }, { "tonhojd", "Pitch" }, { "stoka", "Mess" },
                { "ackord", "Chord" }, { "slingakanal", "Krullan channel" }, { "dravel", "DRAVEL" } };
    // Each id is checked against the name in the name column; the failure message adds the whole
    // printed line so a shifted column shows plainly.
    for (const auto& n : names)
        EXPECT_EQ (nameOf (first.output, n.id), n.name) << lineOf (first.output, n.id);
}

// A preset is found whatever the case, diacritics or spacing, or by the start
// of one name; a name that fits several or none lists the nearest.
TEST (RenderPresets, NamesMatchWithoutCaseOrDiacritics)
{
    // The reference printouts are fetched by index, so each spelling below is checked against the
    // index route.
    const auto kondens = runRender ({ "--preset", "8", "--print-params" });
    const auto anga = runRender ({ "--preset", "9", "--print-params" });
    const auto sista = runRender ({ "--preset", "47", "--print-params" });
    const struct
    {
        const char* name;
        const juce::String* expected;
    } found[] { { "kondens", &kondens.output }, { "KONDENS", &kondens.output }, { "Anga I Taket", &anga.output },
                { "\xc3\xa5nga  i taket", &anga.output }, { "sista laten", &sista.output },
                { "Sista-L\xc3\xa5ten", &sista.output }, { "kond", &kondens.output } };
    // Every spelling must give the reference printout whole, not just the right preset number.
    for (const auto& f : found)
    {
        // fromUTF8 is needed because some names hold escaped UTF-8 bytes.
        const auto run = runRender ({ "--preset", juce::String::fromUTF8 (f.name), "--print-params" });
        EXPECT_EQ (run.exitCode, 0) << f.name << ": " << run.output;
        EXPECT_EQ (run.output, *f.expected) << f.name;
    }

    // A misspelt name must suggest the nearest preset, a one-letter prefix must list every preset
    // it fits with its index, and an index past the last must be refused.
    const struct
    {
        const char* name;
        const char* says;
    } refused[] {
        { "Kondenz", "no preset named \"Kondenz\"; nearest: \"Kondens\" (8)" },
        { "k", "fits several presets: \"Kvart \xc3\x96ver Fem\" (5), \"Kondens\" (8), \"Kanal Ett\" (10)" },
        { "48", "no preset numbered 48" },
    };
    for (const auto& r : refused)
    {
        const auto run = runRender ({ "--preset", r.name, "--print-params" });
        EXPECT_NE (run.exitCode, 0) << r.name;
        // contains, not equality, lets the message carry a prefix such as the tool's name.
        EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (r.says))) << run.output;
    }
}

// The tool speaks the computer's language: Swedish on a Swedish one, English
// on any other, including one that says nothing.
TEST (RenderPresets, MessagesFollowTheComputersLanguage)
{
    // 4800 silent mono frames at 48 kHz, a tenth of a second, which both groove options must
    // reject with the too-short message checked below.
    const juce::TemporaryFile shortLoop (".wav");
    {
        // The inner scope destroys the writer before the tool runs, so the file is finished and
        // closed by then.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (shortLoop.getFile()), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> tick (1, 4800);
        tick.clear();
        writer->writeFromAudioSampleBuffer (tick, 0, tick.getNumSamples());
    }
    const auto path = shortLoop.getFile().getFullPathName();
    const struct
    {
        juce::StringArray environment;
        const char* says;
    } cases[] {
        { { "-LC_ALL", "-LC_MESSAGES", "-LANGUAGE", "LANG=sv_SE.UTF-8" }, "Loopen \xc3\xa4r f\xc3\xb6r kort" },
        { { "-LC_ALL", "-LC_MESSAGES", "-LANGUAGE", "LANG=en_GB.UTF-8" }, "The loop is too short" },
        { { "-LC_ALL", "-LC_MESSAGES", "-LANGUAGE", "-LANG" }, "The loop is too short" },
    };
    for (const auto& c : cases)
        for (const auto* option : { "--extract-groove", "--groove" })
        {
            // Both options are tried for each environment, so each reports the error in the chosen
            // language.
            const auto run = runRender ({ option, path, "--print-params" }, c.environment);
            EXPECT_NE (run.exitCode, 0);
            EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (c.says)))
                << option << " " << c.environment.joinIntoString (" ") << ": " << run.output;
        }
}

TEST (RenderPresets, UnknownPresetsAndForeignStatesFail)
{
    const juce::TemporaryFile foreign (".state");
    // replaceWithText returns false on failure; stopping here keeps an unwritten file from passing
    // as the missing-file case.
    ASSERT_TRUE (foreign.getFile().replaceWithText ("<DRAVEL/>"));
    // The file holds "<DRAVEL/>", a single element, which loading it as a state must refuse.
    const juce::StringArray cases[] {
        { "--preset", "48", "--print-params" },
        { "--preset", "Kondenz", "--print-params" },
        { "--state-in", foreign.getFile().getFullPathName(), "--print-params" },
        { "--state-in", "/no/such/file.state", "--print-params" },
    };
    for (const auto& args : cases)
    {
        const auto run = runRender (args);
        EXPECT_NE (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.startsWith ("dravel-render: ")) << run.output;
        // After trimEnd no newline may remain, so each refusal is exactly one line.
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
    }
}
