#pragma once
// Runs dravel-render as the separate program a user runs and collects what it prints.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

namespace rendertest
{
struct RenderRun
{
    int exitCode = -1;
    juce::String output;
};

// Runs a program and collects what it prints on stdout and stderr.
inline RenderRun runProgram (const juce::StringArray& command)
{
    juce::ChildProcess process;
    RenderRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

// environment: "NAME=value" settings for the run, "-NAME" to unset one.
inline RenderRun runRender (const juce::StringArray& args, const juce::StringArray& environment = {})
{
    juce::StringArray command;
    if (! environment.isEmpty())
    {
        command.add ("env");
        for (const auto& e : environment)
            command.addArray (e.startsWith ("-") ? juce::StringArray { "-u", e.substring (1) } : juce::StringArray { e });
    }
    command.add (DRAVEL_RENDER_EXE);
    command.addArray (args);
    return runProgram (command);
}

// A WAV the tool wrote, with its rate and bit depth; empty when unreadable.
inline juce::AudioBuffer<float> readWav (const juce::File& file, double& rate, unsigned& bits)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    rate = reader->sampleRate;
    bits = reader->bitsPerSample;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

inline juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    unsigned bits = 0;
    return readWav (file, rate, bits);
}
} // namespace rendertest
