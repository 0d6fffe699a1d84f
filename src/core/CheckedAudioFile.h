#pragma once
// Reading a whole audio file without trusting its header: the render tool,
// the feed loader and the groove extractor all read user files through here.
//
// Any thread but the audio thread. The file is refused, with a reason that
// names it, when it is missing, a folder, unreadable, of a format the
// framework cannot decode, or MP3 (the decoder's start delay would put every
// hit late). A header claiming more frames than the bytes after it hold is
// read to the real end with a warning, so memory follows the bytes actually
// present, never the claim; a file with no frames at all is refused.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace drv
{
struct AudioFileLimits
{
    int maxChannels = 2;       // further channels are left out
    double maxSeconds = 3600.0; // longer files are refused before anything is allocated
    std::function<bool()> shouldStop; // polled between chunks; a stop returns a failure
};

struct AudioFileContents
{
    juce::AudioBuffer<float> audio; // one or two channels, non-finite samples as 0
    double sampleRate = 0.0;
    juce::String failure; // "<path>: <reason>", empty when the file was read
    juce::String warning; // "<path>: <what was done>", e.g. a truncated file read to its end

    bool ok() const { return failure.isEmpty(); }
};

AudioFileContents readAudioFileChecked (const juce::File& file, const AudioFileLimits& limits = {});

// Where a WAV's or AIFF's sample data starts, from its chunk list, or -1 when
// the file is neither or the data chunk cannot be found.
juce::int64 pcmDataOffset (juce::InputStream& stream);
} // namespace drv
