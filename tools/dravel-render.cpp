// dravel-render: runs an audio file through DravelProcessor the way a host's
// offline bounce does, and writes a 24-bit WAV.
//
//   dravel-render IN.wav OUT.wav [--block N] [--bpm B] [--start-beat P] [--stopped]
//                 [--no-playhead] [--set id=value ...] [--tail SECONDS]
//                 [--no-latency-compensation] [--groove LOOP]
//   dravel-render --extract-groove LOOP
//   dravel-render OUT.wav --feed PATH [--feed PATH ...] [--silence SECONDS] [options]
//
// --groove renders with the groove extracted from LOOP as "EGEN";
// --extract-groove prints that groove's tempo and its 16 steps, and renders nothing.
//
// Presets and saved states: --list-presets prints the 48 presets by family;
// --state-in FILE starts from a saved state block, --preset NAME|INDEX then
// applies a preset, --set the single values; --print-params prints every
// parameter after those; --state-out FILE writes the state block after
// rendering. Without IN and OUT these print or write and render nothing.
//
// Feed: --feed loads a folder or file of loops (repeat it for more) and waits
// for the loader before rendering; --silence renders that many seconds of
// silent input instead of an input file (60 s when only --feed is given), so a
// folder is mixed headless with --set matning=1. The tool prints which loops
// played and the bar and output time of every transition.
//
// GULD: --guld-out FILE writes what the always-on recorder holds at the end of
// the render (its newest --guld-last SECONDS, else all of it) as the same
// 24-bit WAV the editor's export writes.
//
// Every failure is one line on stderr and a non-zero exit; the output file is
// written next to its destination and renamed into place only when complete.

#include "RenderFeed.h"
#include "RenderState.h"
#include "core/PluginProcessor.h"
#include "guld/GuldExport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

namespace
{
struct Options
{
    juce::String input, output;
    int block = 512;
    double bpm = 124.0;
    double startBeat = 0.0;
    bool stopped = false;
    bool playHead = true;
    bool compensateLatency = true;
    double tailSeconds = 0.0;
    juce::StringArray sets; // "id=value"
    juce::String groove, extractGroove;
    bool listPresets = false, printParams = false;
    juce::String preset, stateIn, stateOut;
    juce::StringArray feed;
    double silenceSeconds = 0.0;
    juce::String guldOut;
    double guldLastSeconds = 0.0; // 0: everything the recorder holds
};

struct Failure
{
    juce::String message;
};

// A host transport that advances by the frames rendered so far.
struct RenderPlayHead : juce::AudioPlayHead
{
    double bpm = 124.0, startBeat = 0.0, sampleRate = 48000.0;
    bool playing = true;
    juce::int64 frame = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (startBeat + bpm * (double) frame / 60.0 / sampleRate);
        info.setTimeInSamples (frame);
        info.setIsPlaying (playing);
        return info;
    }
};

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;
    const double v = trimmed.getDoubleValue();
    if (! std::isfinite (v))
        return std::nullopt;
    return v;
}

std::optional<Failure> parseArguments (const juce::StringArray& args, Options& o)
{
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto value = [&] () -> std::optional<juce::String> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto number = [&] (double& into, double lo, double hi) -> std::optional<Failure> {
            const auto v = value();
            const auto n = v ? parseNumber (*v) : std::nullopt;
            if (! n || *n < lo || *n > hi)
                return Failure { a + " needs a number from " + juce::String (lo) + " to " + juce::String (hi) };
            into = *n;
            return std::nullopt;
        };

        std::optional<Failure> bad;
        if (a == "--block")
        {
            double b = 0;
            bad = number (b, 1, 65536);
            o.block = (int) b;
        }
        else if (a == "--bpm")
            bad = number (o.bpm, 1, 1000);
        else if (a == "--start-beat")
            bad = number (o.startBeat, -1.0e9, 1.0e9);
        else if (a == "--tail")
            bad = number (o.tailSeconds, 0, 600);
        else if (a == "--silence")
            bad = number (o.silenceSeconds, 0.01, 3600);
        else if (a == "--guld-last")
            bad = number (o.guldLastSeconds, 0.001, 3600);
        else if (a == "--guld-out")
        {
            const auto v = value();
            if (! v)
                return Failure { "--guld-out needs a file" };
            o.guldOut = *v;
        }
        else if (a == "--feed")
        {
            const auto v = value();
            if (! v)
                return Failure { "--feed needs a folder or an audio file" };
            o.feed.add (*v);
        }
        else if (a == "--stopped")
            o.stopped = true;
        else if (a == "--no-playhead")
            o.playHead = false;
        else if (a == "--no-latency-compensation")
            o.compensateLatency = false;
        else if (a == "--set")
        {
            const auto v = value();
            if (! v || ! v->contains ("="))
                return Failure { "--set needs id=value" };
            o.sets.add (*v);
        }
        else if (a == "--groove" || a == "--extract-groove")
        {
            const auto v = value();
            if (! v)
                return Failure { a + " needs an audio file" };
            (a == "--groove" ? o.groove : o.extractGroove) = *v;
        }
        else if (a == "--list-presets")
            o.listPresets = true;
        else if (a == "--print-params")
            o.printParams = true;
        else if (a == "--preset" || a == "--state-in" || a == "--state-out")
        {
            const auto v = value();
            if (! v)
                return Failure { a + " needs " + (a == "--preset" ? "a name or an index" : "a file") };
            (a == "--preset" ? o.preset : a == "--state-in" ? o.stateIn : o.stateOut) = *v;
        }
        else if (a.startsWith ("--"))
            return Failure { "unknown option " + a };
        else
            positional.add (a);

        if (bad)
            return bad;
    }

    if (o.extractGroove.isNotEmpty() && positional.isEmpty())
        return std::nullopt;
    if (positional.isEmpty() && (o.listPresets || o.printParams || o.stateOut.isNotEmpty()))
        return std::nullopt;
    if (positional.size() == 1 && (o.feed.size() > 0 || o.silenceSeconds > 0.0))
    {
        o.output = positional[0];
        return std::nullopt;
    }
    if (positional.size() != 2)
        return Failure { "usage: dravel-render IN OUT.wav [options] | dravel-render --extract-groove LOOP"
                         " | dravel-render [options] --list-presets, --print-params or --state-out FILE" };
    o.input = positional[0];
    o.output = positional[1];
    return std::nullopt;
}

std::optional<Failure> applySet (DravelProcessor& p, const juce::String& assignment)
{
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    auto* param = p.parameterTree().getParameter (id);
    if (param == nullptr)
        return Failure { "unknown parameter " + id };
    const auto v = parseNumber (text);
    if (! v)
        return Failure { "not a number for " + id + ": " + text };
    const auto& range = p.parameterTree().getParameterRange (id);
    if (*v < range.start - 1.0e-6 || *v > range.end + 1.0e-6)
        return Failure { id + " must lie in " + juce::String (range.start) + " … " + juce::String (range.end) };
    param->beginChangeGesture();
    param->setValueNotifyingHost (range.convertTo0to1 ((float) *v));
    param->endChangeGesture();
    return std::nullopt;
}

double peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return peak;
}

double rmsOf (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    const double count = (double) b.getNumChannels() * std::max (1, b.getNumSamples());
    return std::sqrt (sum / count);
}

juce::String decibels (double gain)
{
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}

std::optional<Failure> readInput (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate)
{
    if (! file.existsAsFile())
        return Failure { "no such file: " + file.getFullPathName() };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return Failure { "cannot read audio from " + file.getFullPathName() };
    if (reader->lengthInSamples > (juce::int64) 48000 * 60 * 60 || reader->numChannels == 0)
        return Failure { "unsupported length or channel count in " + file.getFullPathName() };
    rate = reader->sampleRate;
    if (! (rate >= 8000.0 && rate <= 384000.0))
        return Failure { "unsupported sample rate in " + file.getFullPathName() };
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    audio.setSize (channels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, channels > 1))
        return Failure { "cannot decode " + file.getFullPathName() };
    return std::nullopt;
}

std::optional<Failure> writeOutput (const juce::File& destination, const juce::AudioBuffer<float>& audio, double rate)
{
    const auto temp = destination.getSiblingFile ("." + destination.getFileName() + ".part");
    temp.deleteFile();
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp);
        if (! stream->openedOk())
            return Failure { "cannot write " + destination.getFullPathName() };
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
            return Failure { "cannot write WAV " + destination.getFullPathName() };
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            writer.reset();
            temp.deleteFile();
            return Failure { "write failed for " + destination.getFullPathName() };
        }
    }
    if (! temp.moveFileTo (destination))
    {
        temp.deleteFile();
        return Failure { "cannot move output into place at " + destination.getFullPathName() };
    }
    return std::nullopt;
}

// Runs the whole input (plus latency and tail) through the processor in host-sized blocks.
juce::AudioBuffer<float> render (DravelProcessor& p, const Options& o, const juce::AudioBuffer<float>& input, double rate,
                                 renderfeed::Report* feedReport)
{
    const int channels = input.getNumChannels();
    RenderPlayHead head;
    head.bpm = o.bpm;
    head.startBeat = o.startBeat;
    head.sampleRate = rate;
    head.playing = ! o.stopped;
    p.setPlayHead (o.playHead ? &head : nullptr);

    const int latency = p.getLatencySamples();
    const int skip = o.compensateLatency ? latency : 0;
    const int tail = (int) std::lround (o.tailSeconds * rate);
    const int total = input.getNumSamples() + skip + tail;

    juce::AudioBuffer<float> stream (channels, total);
    stream.clear();
    for (int c = 0; c < channels; ++c)
        stream.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    juce::AudioBuffer<float> block (channels, o.block);
    juce::MidiBuffer midi;
    int lastShown = -1;
    for (int pos = 0; pos < total; pos += o.block)
    {
        const int n = std::min (o.block, total - pos);
        block.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, stream, c, pos, n);
        head.frame = pos;
        p.processBlock (block, midi);
        if (feedReport != nullptr)
            feedReport->afterBlock (p, pos + n);
        for (int c = 0; c < channels; ++c)
            stream.copyFrom (c, pos, block, c, 0, n);

        const int percent = (int) (100.0 * (pos + n) / total);
        if (total > rate * 60 && percent / 10 != lastShown)
        {
            lastShown = percent / 10;
            std::fprintf (stderr, "\rrendering %3d %%", percent);
        }
    }
    if (lastShown >= 0)
        std::fprintf (stderr, "\n");
    p.setPlayHead (nullptr);

    juce::AudioBuffer<float> out (channels, total - skip);
    for (int c = 0; c < channels; ++c)
        out.copyFrom (c, 0, stream, c, skip, total - skip);
    return out;
}

std::optional<Failure> writeGuld (const trb::GuldRecorder& recorder, const Options& o)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.guldOut);
    const auto frames = o.guldLastSeconds > 0.0 ? static_cast<uint64_t> (std::llround (o.guldLastSeconds * recorder.sampleRate))
                                                : recorder.capacity;
    const auto range = recorder.newest (frames, 0);
    if (range.size() == 0)
        return Failure { "the GULD recorder holds nothing to write" };
    const auto result = trb::writeGuldWavFile (recorder, range, file);
    if (! result.written())
        return Failure { "cannot write " + file.getFullPathName() };
    std::printf ("%s: %.2f s of GULD recording\n", file.getFileName().toRawUTF8(), range.size() / recorder.sampleRate);
    return std::nullopt;
}

std::optional<drv::GrooveAnalysis> readGroove (const juce::String& path, juce::String& failure)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    auto result = DravelProcessor::analyseGrooveFile (file, [] { return false; });
    if (result.failure.isNotEmpty())
    {
        failure = path + ": " + result.failure;
        return std::nullopt;
    }
    return result.analysis;
}

void printGroove (const drv::GrooveAnalysis& groove)
{
    std::printf ("tempo %.2f BPM, %d bar%s\nstep  offset  velocity  ghost  hits\n", groove.bpm, groove.bars,
                 groove.bars == 1 ? "" : "s");
    for (int s = 0; s < 16; ++s)
        std::printf ("%4d  %6.3f  %8.3f  %5.3f  %4d\n", s + 1, groove.pattern.offset[s], groove.pattern.velocity[s],
                     groove.pattern.ghost[s], groove.hits[s]);
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "dravel-render: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options o;
    if (auto bad = parseArguments (args, o))
        return fail (bad->message);

    juce::String grooveFailure;
    if (o.extractGroove.isNotEmpty())
    {
        const auto groove = readGroove (o.extractGroove, grooveFailure);
        if (! groove)
            return fail (grooveFailure);
        printGroove (*groove);
        if (o.input.isEmpty())
            return 0;
    }

    if (o.listPresets)
        presetstate::listPresets();

    DravelProcessor p;
    if (o.stateIn.isNotEmpty())
        if (auto bad = presetstate::readStateFile (p, o.stateIn))
            return fail (*bad);
    if (o.preset.isNotEmpty())
        if (auto bad = presetstate::applyPresetArgument (p, o.preset))
            return fail (*bad);
    for (const auto& s : o.sets)
        if (auto bad = applySet (p, s))
            return fail (bad->message);
    if (o.groove.isNotEmpty())
    {
        const auto groove = readGroove (o.groove, grooveFailure);
        if (! groove)
            return fail (grooveFailure);
        p.useCustomGroove (groove->pattern);
    }
    if (o.printParams)
        presetstate::printParameters (p);

    if (o.feed.size() > 0)
        if (auto bad = renderfeed::loadAndWait (p, o.feed))
            return fail (*bad);

    if (o.input.isEmpty() && o.output.isEmpty())
    {
        const auto bad = o.stateOut.isEmpty() ? std::nullopt : presetstate::writeStateFile (p, o.stateOut);
        return bad ? fail (*bad) : 0;
    }
    juce::AudioBuffer<float> input;
    double rate = 0.0;
    if (o.input.isEmpty())
    {
        rate = 48000.0;
        input.setSize (2, (int) std::lround ((o.silenceSeconds > 0.0 ? o.silenceSeconds : 60.0) * rate));
        input.clear();
    }
    else if (auto bad = readInput (juce::File::getCurrentWorkingDirectory().getChildFile (o.input), input, rate))
        return fail (bad->message);

    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! p.setBusesLayout (layout))
        return fail ("the processor refused the file's channel layout");
    // Like a host's offline bounce: faster than real time, so no live loop bus.
    p.setNonRealtime (true);
    p.setRateAndBufferSizeDetails (rate, o.block);
    p.prepareToPlay (rate, o.block);

    const auto started = std::chrono::steady_clock::now();
    std::optional<renderfeed::Report> feedReport;
    if (o.feed.size() > 0)
        feedReport.emplace (rate, o.playHead ? o.bpm : 124.0, o.playHead ? o.startBeat : 0.0);
    const auto out = render (p, o, input, rate, feedReport ? &*feedReport : nullptr);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.output);
    if (auto bad = writeOutput (outFile, out, rate))
        return fail (bad->message);
    if (o.stateOut.isNotEmpty())
        if (auto bad = presetstate::writeStateFile (p, o.stateOut))
            return fail (*bad);
    if (o.guldOut.isNotEmpty())
        if (auto bad = writeGuld (p.recorder(), o))
            return fail (bad->message);

    if (feedReport)
        feedReport->printSummary (p, out.getNumSamples() + (o.compensateLatency ? p.getLatencySamples() : 0));
    const double duration = out.getNumSamples() / rate;
    std::printf ("%s: %.2f s at %.0f Hz, %d ch, peak %s, RMS %s, rendered in %.2f s (%.1fx realtime)\n",
                 outFile.getFileName().toRawUTF8(), duration, rate, out.getNumChannels(),
                 decibels (peakOf (out)).toRawUTF8(), decibels (rmsOf (out)).toRawUTF8(), seconds,
                 seconds > 0.0 ? duration / seconds : 0.0);
    return 0;
}
