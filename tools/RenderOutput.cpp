/*
 * Writes rendered audio as a 24-bit file whose format follows the destination's extension. It also
 * offers checks a caller can run before rendering: the extension and folder, and whether two paths
 * name one file. write encodes into a hidden sibling ".name.part" file and renames it over the
 * destination only after the whole buffer is written. A failed write therefore leaves any earlier
 * file at the destination untouched.
 */
#include "RenderOutput.h"

#include <cstdio>
#include <filesystem>

namespace renderoutput
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& destination)
{
    // Compared in lower case, so ".WAV" and ".Flac" are accepted; each call returns a new format
    // object owned by the caller.
    const auto ext = destination.getFileExtension().toLowerCase();
    if (ext == ".wav" || ext == ".wave")
        return std::make_unique<juce::WavAudioFormat>();
    if (ext == ".aif" || ext == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (ext == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    return nullptr;
}

std::optional<juce::String> checkFolder (const juce::File& destination)
{
    const auto path = destination.getFullPathName();
    if (destination.isDirectory())
        return path + ": is a directory";
    if (! destination.getParentDirectory().isDirectory())
        return path + ": its folder does not exist";
    return std::nullopt;
}

std::optional<juce::String> checkDestination (const juce::File& destination)
{
    // A directory gets past the format test only so that checkFolder reports it as a directory
    // rather than as an unsupported format.
    if (formatFor (destination) == nullptr && ! destination.isDirectory())
        return destination.getFullPathName() + ": unsupported output format (use .wav, .aiff or .flac)";
    return checkFolder (destination);
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path pa (a.getFullPathName().toStdString()), pb (b.getFullPathName().toStdString());
    // equivalent follows links for files that exist and reports an error when either is missing.
    // Weakly canonical paths then compare a destination not yet created.
    if (fs::equivalent (pa, pb, error) && ! error)
        return true;
    error.clear();
    const auto ca = fs::weakly_canonical (pa, error);
    const auto cb = fs::weakly_canonical (pb, error);
    return ! error && ca == cb;
}

std::optional<juce::String> write (const juce::File& destination, const juce::AudioBuffer<float>& audio, double rate)
{
    const auto path = destination.getFullPathName();
    const auto format = formatFor (destination);
    if (format == nullptr)
        return path + ": unsupported output format (use .wav, .aiff or .flac)";
    // "/out/mix.wav" gives "/out/.mix.wav.part"; a leftover from an earlier run is removed first.
    const auto temp = destination.getSiblingFile ("." + destination.getFileName() + ".part");
    temp.deleteFile();
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp);
        if (! stream->openedOk())
            return path + ": not writable";
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temp.deleteFile();
            return path + ": " + format->getFormatName() + " cannot hold " + juce::String (rate) + " Hz, "
                   + juce::String (audio.getNumChannels()) + " channel(s)";
        }
        // The writer now owns and deletes the stream, so the unique_ptr lets go. Leaving this
        // block destroys the writer, which finishes and closes the file before the rename.
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            // Destroyed first so the file is closed before it is deleted.
            writer.reset();
            temp.deleteFile();
            return path + ": write failed";
        }
    }
    // rename(2) replaces the destination atomically; the framework's move
    // deletes it first.
    if (std::rename (temp.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
    {
        // A failed rename leaves the destination as it was.
        temp.deleteFile();
        return path + ": cannot move the output into place";
    }
    return std::nullopt;
}
} // namespace renderoutput
