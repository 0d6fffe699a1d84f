/*
 * Builds the render tool's option table and checks its positional arguments. table() creates the
 * rows once on first use, and usage() and parse() both read them, so the help text and the parser
 * cannot disagree. parse first applies every option through commandline::parse. It then decides
 * from the options set whether the run needs no path, one output path, or an input and an output
 * path.
 */
#include "RenderOptions.h"

#include "CommandLine.h"

namespace renderoptions
{
namespace
{
using commandline::flag;
using commandline::number;
using commandline::text;

const commandline::Table<Options>& table()
{
    // A function-local static: built once, on first call, and kept until exit. The row pointers
    // commandline::parse takes into it therefore stay valid.
    static const commandline::Table<Options> rows {
        { "--help", "", "print this text", flag (&Options::help, true) },
        { "-h", "", "the same as --help", flag (&Options::help, true) },
        { "--block", "N", "host block size in frames, 1 to 65536 (512)", number (&Options::block, 1, 65536, true) },
        { "--bpm", "B", "host tempo (124); with --extract-groove, the loop's tempo",
          [] (Options& o, const juce::String& v) -> std::optional<juce::String> {
              // Set before the range check, so a refused value also marks it; parse stops on that
              // refusal anyway.
              o.bpmGiven = true;
              // Builds a number applier for the range 1 to 1000, fractions allowed, and runs it at
              // once on the same options.
              return number (&Options::bpm, 1, 1000) (o, v);
          } },
        { "--start-beat", "P", "host position of the first frame, in beats (0)",
          number (&Options::startBeat, -1.0e9, 1.0e9) },
        { "--stopped", "", "the host transport is stopped", flag (&Options::stopped, true) },
        { "--no-playhead", "", "no host clock at all (DRAVEL runs on its own, as standalone)",
          flag (&Options::playHead, false) },
        { "--set", "ID=VALUE", "a parameter in real units: choice index, 0/1 for switches, dB for ut (repeatable)",
          [] (Options& o, const juce::String& v) -> std::optional<juce::String> {
              // Only the presence of '=' is checked; "x=" and "=5" pass, and the text is kept
              // unsplit for the caller.
              if (! v.contains ("="))
                  return juce::String ("needs id=value");
              o.sets.add (v);
              return std::nullopt;
          } },
        { "--tail", "SECONDS|auto", "render this much longer than the input; auto: until the output stays below "
                                    "-90 dBFS (at most 30 s)",
          [] (Options& o, const juce::String& v) -> std::optional<juce::String> {
              // "auto" is matched exactly; a later numeric --tail clears tailAuto, so the last
              // --tail given wins.
              if (v == "auto")
              {
                  o.tailAuto = true;
                  return std::nullopt;
              }
              // parseNumber refuses words, hex and infinities; the seconds must lie from 0 to 600
              // inclusive.
              const auto n = parseNumber (v);
              if (! n || *n < 0 || *n > 600)
                  return juce::String ("needs auto or a number from 0 to 600");
              o.tailSeconds = *n;
              o.tailAuto = false;
              return std::nullopt;
          } },
        { "--no-latency-compensation", "", "keep the plug-in's latency at the start of the output",
          flag (&Options::compensateLatency, false) },
        { "--groove", "LOOP", "render with the groove of LOOP (audio or MIDI clip) as EGEN", text (&Options::groove) },
        { "--extract-groove", "LOOP", "print the groove of LOOP (tempo and 16 steps)",
          text (&Options::extractGroove) },
        { "--groove-midi-out", "FILE", "write the groove the render plays (its DNA or EGEN) as a one-bar MIDI clip",
          text (&Options::grooveMidiOut) },
        { "--list-presets", "", "print the presets by family", flag (&Options::listPresets, true) },
        { "--preset", "NAME|INDEX", "apply a preset (after --state-in, before --set)", text (&Options::preset) },
        { "--state-in", "FILE", "start from a saved state block", text (&Options::stateIn) },
        { "--state-out", "FILE", "write the state block after rendering", text (&Options::stateOut) },
        { "--print-params", "", "print every parameter's identifier, English name, value and text",
          flag (&Options::printParams, true) },
        { "--feed", "PATH", "load a folder or file of loops and wait for the loader (repeatable)",
          [] (Options& o, const juce::String& v) -> std::optional<juce::String> {
              // Each --feed appends another path, in the order given.
              o.feed.add (v);
              return std::nullopt;
          } },
        { "--silence", "SECONDS", "render this much silent input instead of a file (60 with --feed alone)",
          number (&Options::silenceSeconds, 0.01, 3600) },
        { "--guld-out", "FILE", "write what the GULD recorder holds after the render, as the editor's export does",
          text (&Options::guldOut) },
        { "--guld-last", "SECONDS", "with --guld-out: only the newest SECONDS", number (&Options::guldLastSeconds, 0.001, 3600) },
    };
    return rows;
}

} // namespace

juce::String usage()
{
    // The usage lines, followed by one line per table row.
    return commandline::help ("usage: dravel-render IN OUT [options]        render IN through DRAVEL into OUT\n"
                              "       dravel-render OUT --feed PATH [options] mix a folder of loops headless\n"
                              "       dravel-render --extract-groove LOOP|CLIP.mid\n"
                              "       dravel-render [options] --list-presets, --print-params or --state-out FILE\n"
                              "IN: WAV, AIFF, FLAC or Ogg Vorbis. OUT: .wav, .aif/.aiff or .flac, 24-bit, written\n"
                              "beside its destination and renamed over it only when complete.\n",
                              table());
}

std::optional<juce::String> parse (const juce::StringArray& args, Options& o)
{
    juce::StringArray positional;
    // The first bad option ends parsing. Arguments that are not options, negative numbers such as
    // "-3" among them, arrive in positional.
    if (auto bad = commandline::parse (table(), args, o, positional))
        return bad;

    // Checked first, so --help succeeds whatever else was given.
    if (o.help)
        return std::nullopt;
    // Groove extraction alone needs no paths; with paths given it falls through and needs an input
    // and an output.
    if (o.extractGroove.isNotEmpty() && positional.isEmpty())
        return std::nullopt;
    // Listing, printing or writing state needs no audio file, but only when no path was given;
    // otherwise the checks below decide.
    if (positional.isEmpty() && (o.listPresets || o.printParams || o.stateOut.isNotEmpty() || o.grooveMidiOut.isNotEmpty()))
        return std::nullopt;
    // silenceSeconds defaults to 0, so only an explicit --silence counts. "out.wav --feed loops"
    // sets output to out.wav and leaves input empty.
    if (positional.size() == 1 && (o.feed.size() > 0 || o.silenceSeconds > 0.0))
    {
        o.output = positional[0];
        return std::nullopt;
    }
    // Any other count is refused: "a.wav" alone without --feed or --silence, or three paths.
    if (positional.size() != 2)
        return juce::String ("needs an input and an output file (see --help)");
    o.input = positional[0];
    o.output = positional[1];
    return std::nullopt;
}
} // namespace renderoptions
