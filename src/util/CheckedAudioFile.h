#pragma once
// Reading a whole audio file without trusting its header: the render tool,
// the feed loader and the groove extractor all read user files through here.
//
// Any thread but the audio thread. The file is refused, with a reason that
// names it, when it is missing, a folder, unreadable, of a format the
// framework cannot decode, or MP3 (the decoder's start delay would put every
// hit late). A header claiming more frames than the bytes after it hold is
// read to the real end with a warning, so memory follows the bytes actually
// present, never the claim; a file with no frames at all is refused. The file
// is opened without waiting (a FIFO is refused, never waited on).

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace drv
{
struct AudioFileLimits
{
    int maxChannels = 2;       // further channels are left out
    double maxSeconds = 3600.0; // longer files are refused before anything is allocated
    bool acceptMp3 = false;     // for material whose timing does not hang on the first sample
    std::function<bool()> shouldStop; // polled between chunks; a stop returns a failure
};

// A file opened and checked but not yet decoded: frames is what its bytes
// really hold (never more than its header claims), so a caller can weigh the
// memory before allocating any.
struct CheckedAudioSource
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 frames = 0;
    int channels = 0; // the file's, at most maxChannels
    double sampleRate = 0.0;
    juce::String failure; // "<path>: <reason>", empty when the file can be read
    juce::String warning; // "<path>: <what was done>", e.g. a truncated file read to its end

    bool ok() const { return failure.isEmpty(); }
};

CheckedAudioSource openAudioFileChecked (const juce::File& file, const AudioFileLimits& limits = {});

// Decodes all source.frames frames into dest[0 … source.channels), each
// holding that many floats; non-finite samples become 0. False when
// shouldStop said so or the decoder failed.
bool readCheckedFrames (CheckedAudioSource& source, float* const* dest, const std::function<bool()>& shouldStop);

struct AudioFileContents
{
    juce::AudioBuffer<float> audio; // one or two channels, non-finite samples as 0
    double sampleRate = 0.0;
    juce::String failure; // "<path>: <reason>", empty when the file was read
    juce::String warning; // "<path>: <what was done>", e.g. a truncated file read to its end

    bool ok() const { return failure.isEmpty(); }
};

// Open, check and decode in one.
AudioFileContents readAudioFileChecked (const juce::File& file, const AudioFileLimits& limits = {});

// Where a WAV's or AIFF's sample data starts, from its chunk list, or -1 when
// the file is neither or the data chunk cannot be found.
juce::int64 pcmDataOffset (juce::InputStream& stream);
} // namespace drv
