// dravel-render: runs an audio file through DravelProcessor the way a host's
// offline bounce does, and writes a 24-bit WAV, AIFF or FLAC. The options are
// the table in RenderOptions.cpp (--help prints it).
//
// Every failure is one line on stderr naming the file and the reason, and a
// non-zero exit; the output file is written next to its destination and
// renamed over it only when complete, and never replaces one of the inputs.

#include "RenderFeed.h"
#include "RenderOptions.h"
#include "RenderOutput.h"
#include "RenderState.h"
#include "util/CheckedAudioFile.h"
#include "core/PluginProcessor.h"
#include "groove/GrooveMidiFile.h"
#include "guld/GuldExport.h"
#include "lang/Sprak.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

namespace
{
using renderoptions::Options;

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

std::optional<Failure> applySet (DravelProcessor& p, const juce::String& assignment)
{
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    auto* param = p.parameterTree().getParameter (id);
    if (param == nullptr)
        return Failure { "unknown parameter " + id };
    const auto v = renderoptions::parseNumber (text);
    if (! v)
        return Failure { "not a number for " + id + ": " + text };
    const auto& range = p.parameterTree().getParameterRange (id);
    if (*v < range.start - 1.0e-6 || *v > range.end + 1.0e-6)
        return Failure { id + " must lie in " + juce::String (range.start) + " … " + juce::String (range.end) };
    // A choice or a switch has no value between its steps: 1.5 is a typing
    // mistake, not a request for the nearest index.
    if (param->isDiscrete() && std::floor (*v) != *v)
        return Failure { id + " takes a whole number (" + juce::String (range.start) + " … " + juce::String (range.end) + ")" };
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

// --tail auto: the output counts as ended once it has stayed below -90 dBFS
// for longer than the slowest throw repeat (1.5 beats at 40 BPM), so a quiet
// gap between two echoes does not cut the tail; it is cut after its last
// sample above that level, and never rendered past 30 s.
constexpr float autoTailFloor = 3.1622777e-5f; // -90 dBFS
constexpr double autoTailQuietSeconds = 3.0, autoTailMaxSeconds = 30.0;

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
    const int body = input.getNumSamples() + skip;
    const int tail = (int) std::lround ((o.tailAuto ? autoTailMaxSeconds : o.tailSeconds) * rate);
    int total = body + tail;
    const int quietRun = (int) std::lround (autoTailQuietSeconds * rate);

    juce::AudioBuffer<float> stream (channels, total);
    stream.clear();
    for (int c = 0; c < channels; ++c)
        stream.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    juce::AudioBuffer<float> block (channels, o.block);
    juce::MidiBuffer midi;
    int lastShown = -1;
    int lastLoud = -1;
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

        if (o.tailAuto)
        {
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    if (std::abs (block.getSample (c, i)) >= autoTailFloor)
                        lastLoud = pos + i;
            if (pos + n >= body && pos + n - lastLoud > quietRun)
            {
                total = std::max (body, lastLoud + 1);
                break;
            }
        }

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

// givenBpm: the loop's tempo as the user states it; hostBpm: the tempo this
// tool plays the host at, taken as the plug-in takes its host's.
std::optional<drv::GrooveAnalysis> readGroove (const juce::String& path, double givenBpm, double hostBpm,
                                               juce::String& failure)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    auto result = DravelProcessor::analyseGrooveFile (file, [] { return false; }, givenBpm, hostBpm);
    if (result.failure.isNotEmpty())
    {
        failure = path + ": " + sprak::tr (result.failure);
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

juce::File fileAt (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Before anything is rendered: every named input exists, every output can be
// written where it is asked for, and no output would overwrite an input.
std::optional<juce::String> checkFiles (const Options& o)
{
    for (const auto& path : o.feed)
        if (! fileAt (path).exists())
            return fileAt (path).getFullPathName() + ": not found";
    if (o.output.isNotEmpty())
        if (auto bad = renderoutput::checkDestination (fileAt (o.output)))
            return bad;
    // The side outputs are written after the render: a wrong folder must not
    // cost the render first.
    for (const auto& side : { o.stateOut, o.guldOut, o.grooveMidiOut })
        if (side.isNotEmpty())
            if (auto bad = renderoutput::checkFolder (fileAt (side)))
                return bad;
    const juce::StringArray inputs { o.input, o.groove, o.stateIn };
    for (const auto& out : { o.output, o.stateOut, o.guldOut, o.grooveMidiOut })
        for (const auto& in : inputs)
            if (out.isNotEmpty() && in.isNotEmpty() && renderoutput::sameFile (fileAt (in), fileAt (out)))
                return fileAt (out).getFullPathName() + ": is also an input; choose another output file";
    return std::nullopt;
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
    // Messages follow the computer's language: Swedish on a Swedish one,
    // English everywhere else.
    sprak::laddat() = true;
    sprak::lage() = ! sprak::svenskDator();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options o;
    if (auto bad = renderoptions::parse (args, o))
        return fail (*bad);
    if (o.help)
    {
        std::printf ("%s", renderoptions::usage().toRawUTF8());
        return 0;
    }
    if (auto bad = checkFiles (o))
        return fail (*bad);

    juce::String grooveFailure;
    if (o.extractGroove.isNotEmpty())
    {
        const auto groove = readGroove (o.extractGroove, o.bpmGiven ? o.bpm : 0.0, 0.0, grooveFailure);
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
        const auto groove = readGroove (o.groove, 0.0, o.bpm, grooveFailure);
        if (! groove)
            return fail (grooveFailure);
        p.useCustomGroove (groove->pattern);
    }
    if (o.printParams)
        presetstate::printParameters (p);
    if (o.grooveMidiOut.isNotEmpty())
    {
        const auto groove = p.chosenGroove();
        if (! drv::writeGrooveMidiFile (groove.pattern, o.bpm, "DRAVEL " + groove.name, fileAt (o.grooveMidiOut)))
            return fail ("cannot write " + fileAt (o.grooveMidiOut).getFullPathName());
        std::printf ("%s: one bar of %s at %d ticks per quarter\n", fileAt (o.grooveMidiOut).getFileName().toRawUTF8(),
                     groove.name.toRawUTF8(), drv::grooveTicksPerQuarter);
    }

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
    else
    {
        auto read = drv::readAudioFileChecked (fileAt (o.input));
        if (! read.ok())
            return fail (read.failure);
        if (read.warning.isNotEmpty())
            std::fprintf (stderr, "dravel-render: warning: %s\n", read.warning.toRawUTF8());
        input = std::move (read.audio);
        rate = read.sampleRate;
    }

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

    const auto outFile = fileAt (o.output);
    if (auto bad = renderoutput::write (outFile, out, rate))
        return fail (*bad);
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
