// The user's own groove: a drum loop read on `worker`, its groove extracted
// there, then handed to the processor on the message thread as the "EGEN"
// pattern. The job touches the processor only through callAsync, and only while
// the alive token still exists.

#include "core/PluginProcessor.h"

#include "util/CheckedAudioFile.h"
#include "dsp/DnaTable.h"
#include "feed/LoopAnalysis.h"
#include "groove/GrooveMidiFile.h"
#include "params/ParamIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Shown by the editor, which translates them.
const char* const unreadable = "Kan inte läsa filen";
const char* const noRhythm = "Hittar ingen rytm";
const char* const tooShort = "Loopen är för kort";
const char* const tooLong = "Loopen är för lång";

juce::String reasonFor (drv::GrooveError error)
{
    switch (error)
    {
        case drv::GrooveError::tooShort: return juce::String::fromUTF8 (tooShort);
        case drv::GrooveError::tooLong: return juce::String::fromUTF8 (tooLong);
        case drv::GrooveError::noRhythm: return juce::String::fromUTF8 (noRhythm);
        case drv::GrooveError::none: break;
    }
    return {};
}

struct DecodedLoop
{
    std::vector<float> mono; // both channels summed: a groove played on one side still counts
    double sampleRate = 0.0;
    const char* failure = nullptr; // set when mono holds nothing usable
};

// Everything that touches the file: open, check, decode to mono.
DecodedLoop readLoopFile (const juce::File& file, const std::function<bool()>& shouldStop)
{
    DecodedLoop loop;
    drv::AudioFileLimits limits;
    limits.acceptMp3 = true;
    limits.maxSeconds = std::numeric_limits<double>::infinity(); // judged below, with its own message
    // The length is that of the frames really present, known before any is decoded;
    // a FIFO or device is refused, never waited on.
    auto source = drv::openAudioFileChecked (file, limits);
    if (! source.ok())
    {
        loop.failure = unreadable;
        return loop;
    }
    const double seconds = static_cast<double> (source.frames) / source.sampleRate;
    if (seconds > drv::maxGrooveSeconds || seconds < drv::minGrooveSeconds)
    {
        loop.failure = seconds > drv::maxGrooveSeconds ? tooLong : tooShort;
        return loop;
    }

    const int length = static_cast<int> (source.frames);
    juce::AudioBuffer<float> audio (source.channels, length);
    if (! drv::readCheckedFrames (source, audio.getArrayOfWritePointers(), shouldStop))
    {
        loop.failure = unreadable;
        return loop;
    }
    loop.mono.assign (static_cast<size_t> (length), 0.0f);
    for (int c = 0; c < source.channels; ++c)
        for (int i = 0; i < length; ++i)
            loop.mono[static_cast<size_t> (i)] += audio.getSample (c, i) / static_cast<float> (source.channels);
    loop.sampleRate = source.sampleRate;
    return loop;
}
} // namespace

DravelProcessor::GrooveFileResult DravelProcessor::analyseGrooveFile (const juce::File& file,
                                                                       const std::function<bool()>& shouldStop,
                                                                       double givenBpm, double hostBpm)
{
    GrooveFileResult result;
    // A clip's notes are its hits, at the tempo the file gives.
    if (drv::isMidiFile (file))
    {
        const auto clip = drv::readGrooveMidiFile (file);
        result.analysis = clip.analysis;
        result.failure = clip.failure != nullptr ? juce::String::fromUTF8 (clip.failure) : reasonFor (clip.analysis.error);
        return result;
    }
    const auto loop = readLoopFile (file, shouldStop);
    if (loop.failure != nullptr)
    {
        result.failure = juce::String::fromUTF8 (loop.failure);
        return result;
    }
    const int length = static_cast<int> (loop.mono.size());
    const double seconds = length / loop.sampleRate;
    const double named = drv::tempoFromName (file.getFileNameWithoutExtension().toStdString());
    const double stated = drv::grooveTempoHint (named, givenBpm, 0.0, seconds);
    const double host = drv::grooveTempoHint (0.0, 0.0, hostBpm, seconds);
    result.analysis = stated > 0.0 || ! (host > 0.0)
                          ? drv::extractGroove (loop.mono.data(), length, loop.sampleRate, stated)
                          : drv::extractGrooveNearTempo (loop.mono.data(), length, loop.sampleRate, host);
    result.failure = reasonFor (result.analysis.error);
    return result;
}

void DravelProcessor::loadGroove (const juce::File& file, std::function<void (const juce::String&)> done)
{
    std::weak_ptr<int> alive = aliveToken;
    const double hostBpm = engine.bpm.load();
    const bool queued = worker.add ([this, file, done, alive, hostBpm] (const std::atomic<bool>& stopping) {
        const auto result = analyseGrooveFile (
            file, [&] { return stopping.load() || alive.expired(); }, 0.0, hostBpm);
        if (alive.expired() || stopping.load())
            return;

        juce::MessageManager::callAsync ([this, result, done, alive] {
            // The destructor runs on this thread and drops the token first.
            if (alive.expired())
                return;
            if (result.failure.isEmpty())
                useCustomGroove (result.analysis.pattern);
            if (done)
                done (result.failure);
        });
    });
    // Without a thread to read on, the caller still hears why nothing changed.
    if (! queued && done)
        juce::MessageManager::callAsync ([done, alive] {
            if (! alive.expired())
                done (juce::String::fromUTF8 (unreadable));
        });
}

void DravelProcessor::useCustomGroove (const drv::DnaPattern& pattern)
{
    changes.recordUndo();
    {
        const juce::ScopedLock lock (grooveLock);
        customGroove = pattern;
        hasCustomGroove = true;
        engine.publishCustomGroove (customGroove);
    }
    if (auto* dna = parameters.getParameter (drv::ids::dna))
        drv::ParamChanges::setByGesture (*dna, dna->convertTo0to1 (static_cast<float> (drv::customDnaIndex)));
}

DravelProcessor::ChosenGroove DravelProcessor::chosenGroove() const
{
    const auto dna = static_cast<int32_t> (std::lround (parameters.getRawParameterValue (drv::ids::dna)->load()));
    const auto pattern = drv::blockPattern (dna, getCustomGroove());
    const bool builtIn = dna >= 0 && dna < trb::numBuiltInDna;
    return { pattern, builtIn ? juce::String::fromUTF8 (trb::dnaTable[dna].name) : juce::String ("EGEN") };
}
