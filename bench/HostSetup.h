#pragma once
// What the benchmarks that drive a plug-in share with a host: its transport,
// how it prepares a plug-in, and a settings folder of the run's own.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <string>

namespace benchhost
{
// Playing from the start at a fixed tempo; the caller moves the position on
// after each block.
struct HostPlayHead : juce::AudioPlayHead
{
    HostPlayHead (double sampleRate, double tempo) : rate (sampleRate), bpm (tempo) {}

    double rate, bpm;
    juce::int64 frame = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (bpm * static_cast<double> (frame) / 60.0 / rate);
        info.setTimeInSamples (frame);
        info.setIsPlaying (true);
        return info;
    }
};

// Stereo in and out, prepared as a host prepares it.
inline void prepareStereo (juce::AudioProcessor& processor, double rate, int block)
{
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (stereo);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

// Gives this process a settings folder of its own, before any plug-in looks
// for its files there: every DRAVEL instance on a machine writes the shared
// loop-bus ring file, and another process writing it would bill its cache
// traffic to the one measured. The caller removes the folder at the end.
inline std::string privateSettingsFolder()
{
    char folder[] = "/tmp/dravel-host-bench-XXXXXX";
    if (mkdtemp (folder) == nullptr)
        return {};
    setenv ("XDG_CONFIG_HOME", folder, 1);
    return folder;
}
} // namespace benchhost
