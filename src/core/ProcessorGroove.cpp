// The user's own groove: a drum loop read on `workers`, its groove extracted
// there, then handed to the processor on the message thread as the "EGEN"
// pattern. The job touches the processor only through callAsync, and only while
// the alive token still exists.

#include "core/PluginProcessor.h"

#include "dsp/DnaTable.h"
#include "feed/LoopAnalysis.h"
#include "platform/SafeFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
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

constexpr int chunkFrames = 1 << 16;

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
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A FIFO or device would block the open for ever, and the job with it.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (platform::openRegularFileForReading (file)));
    if (reader == nullptr || ! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0)
        || reader->numChannels < 1 || reader->lengthInSamples <= 0)
    {
        loop.failure = unreadable;
        return loop;
    }
    // Checked before decoding, so a long file costs no memory.
    const double seconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
    if (seconds > drv::maxGrooveSeconds || seconds < drv::minGrooveSeconds)
    {
        loop.failure = seconds > drv::maxGrooveSeconds ? tooLong : tooShort;
        return loop;
    }

    const int length = static_cast<int> (reader->lengthInSamples);
    const int channels = reader->numChannels > 1 ? 2 : 1;
    juce::AudioBuffer<float> chunk (channels, chunkFrames);
    loop.mono.assign (static_cast<size_t> (length), 0.0f);
    for (int pos = 0; pos < length; pos += chunkFrames)
    {
        const int n = std::min (chunkFrames, length - pos);
        if (shouldStop() || ! reader->read (&chunk, 0, n, pos, true, channels > 1))
        {
            loop.mono.clear();
            loop.failure = unreadable;
            return loop;
        }
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                loop.mono[static_cast<size_t> (pos + i)] += chunk.getSample (c, i) / static_cast<float> (channels);
    }
    loop.sampleRate = reader->sampleRate;
    return loop;
}
} // namespace

DravelProcessor::GrooveFileResult DravelProcessor::analyseGrooveFile (const juce::File& file,
                                                                       const std::function<bool()>& shouldStop,
                                                                       double givenBpm, double hostBpm)
{
    GrooveFileResult result;
    const auto loop = readLoopFile (file, shouldStop);
    if (loop.failure != nullptr)
    {
        result.failure = juce::String::fromUTF8 (loop.failure);
        return result;
    }
    const int length = static_cast<int> (loop.mono.size());
    const double tempo = drv::grooveTempoHint (drv::tempoFromName (file.getFileNameWithoutExtension().toStdString()),
                                               givenBpm, hostBpm, length / loop.sampleRate);
    result.analysis = drv::extractGroove (loop.mono.data(), length, loop.sampleRate, tempo);
    result.failure = reasonFor (result.analysis.error);
    return result;
}

void DravelProcessor::loadGroove (const juce::File& file, std::function<void (const juce::String&)> done)
{
    std::weak_ptr<int> alive = aliveToken;
    const double hostBpm = engine.bpm.load();
    workers.addJob ([this, file, done = std::move (done), alive, hostBpm] {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        const auto result = analyseGrooveFile (
            file, [&] { return (job != nullptr && job->shouldExit()) || alive.expired(); }, 0.0, hostBpm);
        if (alive.expired() || (job != nullptr && job->shouldExit()))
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
    if (auto* dna = parameters.getParameter ("dna"))
        drv::ParamChanges::setByGesture (*dna, dna->convertTo0to1 (static_cast<float> (drv::customDnaIndex)));
}
