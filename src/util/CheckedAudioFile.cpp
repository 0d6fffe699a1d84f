/*
 * Opens a user audio file in three stages. First it rejects paths that are not readable regular
 * files. Then it lets the framework pick a reader. Finally it bounds the header's frame count by
 * what the bytes can hold, before anything is allocated. For WAV and AIFF the bound comes from
 * pcmDataOffset walking the chunk list, and for compressed formats from a generous frames-per-byte
 * ratio. readCheckedFrames then decodes in fixed chunks, polling for a stop, and
 * readAudioFileChecked chains the open and the decode into one buffer.
 */
#include "util/CheckedAudioFile.h"

#include "platform/SafeFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace drv
{
namespace
{
// 65536 frames per read call, so a stop request is noticed within one chunk.
constexpr int chunkFrames = 1 << 16;
constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;
// No loop has more. The framework's WAV reader (JUCE 7.0.5) never moves on
// when one frame outgrows its 5760-byte read buffer, from 1440 channels up.
constexpr unsigned maxFileChannels = 256;

// A compressed file cannot be checked against its claim exactly; this bounds
// what its bytes may expand to (low-bitrate Vorbis stays near 11 frames a
// byte, FLAC of real material below 2), plus one second of slack.
constexpr double compressedFramesPerByte = 64.0;

// Chunk sizes are unsigned 32-bit values. Reading them as signed and reinterpreting them keeps
// sizes above 2 GiB positive.
juce::uint32 readSize (juce::InputStream& in, bool bigEndian)
{
    return static_cast<juce::uint32> (bigEndian ? in.readIntBigEndian() : in.readInt());
}

juce::String fourCC (juce::InputStream& in)
{
    // Zero-filled. A short read returns an empty string, which matches no chunk id.
    char id[5] {};
    if (in.read (id, 4) != 4)
        return {};
    return juce::String (id, 4);
}

bool isPcmContainer (const juce::String& formatName)
{
    return formatName.startsWithIgnoreCase ("WAV") || formatName.startsWithIgnoreCase ("AIFF");
}

juce::String describeSeconds (juce::int64 frames, double rate)
{
    return juce::String ((double) frames / rate, 2) + " s";
}
} // namespace

juce::int64 pcmDataOffset (juce::InputStream& stream)
{
    if (! stream.setPosition (0))
        return -1;
    const auto form = fourCC (stream);
    // RIFF and RF64 are little-endian WAV, RIFX is big-endian WAV, and FORM is AIFF, which is
    // always big-endian.
    const bool riff = form == "RIFF" || form == "RF64" || form == "RIFX";
    const bool aiff = form == "FORM";
    if (! riff && ! aiff)
        return -1;
    const bool bigEndian = aiff || form == "RIFX";
    // The container size is skipped; the walk is bounded by the stream's real length instead.
    readSize (stream, bigEndian);
    const auto kind = fourCC (stream);
    if ((riff && kind != "WAVE") || (aiff && kind != "AIFF" && kind != "AIFC"))
        return -1;

    const juce::int64 length = stream.getTotalLength();
    // Chunks start after the 12-byte header: 4 bytes of form, 4 of size and 4 of kind.
    juce::int64 pos = 12;
    // Stops when fewer than 8 bytes remain for a chunk header, or when seeking fails.
    while (pos + 8 <= length && stream.setPosition (pos))
    {
        const auto id = fourCC (stream);
        const juce::int64 size = readSize (stream, bigEndian);
        if (riff && id == "data")
            return pos + 8;
        if (aiff && id == "SSND")
            return pos + 16 + (juce::int64) static_cast<juce::uint32> (stream.readIntBigEndian());
        // Chunks are padded to even length. For example, a 13-byte chunk at 12 puts the next one
        // at 12 + 8 + 13 + 1 = 34.
        pos += 8 + size + (size & 1);
    }
    return -1;
}

CheckedAudioSource openAudioFileChecked (const juce::File& file, const AudioFileLimits& limits)
{
    CheckedAudioSource result;
    const auto path = file.getFullPathName();
    // Each refusal clears the reader and the frame count, so failure is what a caller tests.
    auto refuse = [&] (const juce::String& reason) {
        result.failure = path + ": " + reason;
        result.reader.reset();
        result.frames = 0;
        return std::move (result);
    };

    if (file.isDirectory())
        return refuse ("is a directory");
    if (! file.exists())
        return refuse ("not found");
    // A FIFO or device named as input would block the open for ever.
    if (platform::pathKind (file) == platform::PathKind::other)
        return refuse ("not a regular file");
    auto stream = platform::openRegularFileForReading (file);
    if (stream == nullptr)
        return refuse ("not readable");
    // The length is taken here, before the stream is handed to the reader.
    const juce::int64 fileBytes = stream->getTotalLength();
    const juce::int64 dataOffset = pcmDataOffset (*stream);
    // Rewound so the reader starts from the first byte, not from where the chunk walk stopped.
    stream->setPosition (0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    result.reader.reset (formats.createReaderFor (std::move (stream)));
    if (result.reader == nullptr)
        return refuse ("unsupported format (not WAV, AIFF, FLAC or Ogg Vorbis)");
    const auto& reader = *result.reader;
    const auto formatName = reader.getFormatName();
    if (! limits.acceptMp3 && formatName.containsIgnoreCase ("MP3"))
        return refuse ("MP3 is not accepted: its decoder delay would put every hit late; convert it to WAV or FLAC");
    const double rate = reader.sampleRate;
    // Written as a negated range check, so a NaN rate is refused too.
    if (! (rate >= minSampleRate && rate <= maxSampleRate))
        return refuse ("unsupported sample rate " + juce::String (rate));
    if (reader.numChannels < 1)
        return refuse ("unsupported format (no channels)");
    if (reader.numChannels > maxFileChannels)
        return refuse ("unsupported format (" + juce::String (reader.numChannels) + " channels)");

    // What the bytes can hold, before the claim is believed.
    const juce::int64 claimed = reader.lengthInSamples;
    juce::int64 present = claimed;
    if (isPcmContainer (formatName))
    {
        // Bits round up to whole bytes. For example, 24-bit stereo is 2 × 3 = 6 bytes a frame.
        const juce::int64 bytesPerFrame = (juce::int64) reader.numChannels * ((reader.bitsPerSample + 7) / 8);
        // A missing data chunk (offset -1) counts as 0, so the whole file size bounds the frames.
        const juce::int64 dataBytes = fileBytes - std::max<juce::int64> (dataOffset, 0);
        // For example, 1 000 044 bytes with data at 44, 16-bit stereo, allow at most 1 000 000 / 4
        // = 250 000 frames.
        present = std::min (claimed, std::max<juce::int64> (dataBytes, 0) / std::max<juce::int64> (bytesPerFrame, 1));
    }
    else
    {
        // For example, a 1 000 000-byte file at 44.1 kHz may claim at most 64 000 000 + 44 100
        // frames.
        present = std::min (claimed, (juce::int64) (compressedFramesPerByte * (double) fileBytes + rate));
    }
    if (present <= 0)
        return refuse ("holds no audio");
    // The length limit applies to the frames actually present, not to the header's claim.
    if ((double) present > limits.maxSeconds * rate)
        return refuse ("longer than " + juce::String (limits.maxSeconds, 0) + " s");
    if (present < claimed)
        result.warning = path + ": the header claims " + describeSeconds (claimed, rate) + " but the file holds "
                         + describeSeconds (present, rate) + "; read to its real end";

    result.frames = present;
    // Channels beyond maxChannels are dropped, and a maxChannels below 1 still keeps one.
    result.channels = std::min ((int) reader.numChannels, std::max (1, limits.maxChannels));
    result.sampleRate = rate;
    return result;
}

bool readCheckedFrames (CheckedAudioSource& source, float* const* dest, const std::function<bool()>& shouldStop)
{
    if (source.reader == nullptr)
        return false;
    // One pointer array is reused for every chunk, each entry offset into dest by pos.
    std::vector<float*> chunk ((size_t) source.channels);
    for (juce::int64 pos = 0; pos < source.frames; pos += chunkFrames)
    {
        if (shouldStop && shouldStop())
            return false;
        const int n = (int) std::min<juce::int64> (chunkFrames, source.frames - pos);
        for (int c = 0; c < source.channels; ++c)
            chunk[(size_t) c] = dest[c] + pos;
        // pos is passed as the start frame. A failed read aborts the whole decode and leaves the
        // sample cleanup undone.
        if (! source.reader->read (chunk.data(), source.channels, pos, n))
            return false;
    }
    // A damaged float file may hold NaN or infinities; they must reach nothing.
    for (int c = 0; c < source.channels; ++c)
        std::replace_if (dest[c], dest[c] + source.frames, [] (float x) { return ! std::isfinite (x); }, 0.0f);
    return true;
}

AudioFileContents readAudioFileChecked (const juce::File& file, const AudioFileLimits& limits)
{
    AudioFileContents result;
    auto source = openAudioFileChecked (file, limits);
    result.warning = source.warning;
    // The warning is copied even on failure, so a caller can see both.
    if (! source.ok())
    {
        result.failure = source.failure;
        return result;
    }
    result.sampleRate = source.sampleRate;
    result.audio.setSize (source.channels, (int) source.frames);
    if (! readCheckedFrames (source, result.audio.getArrayOfWritePointers(), limits.shouldStop))
    {
        // shouldStop is asked again to word the failure: a stop reads as stopped, anything else as
        // undecodable.
        result.failure = file.getFullPathName() + (limits.shouldStop && limits.shouldStop() ? ": reading stopped" : ": cannot decode");
        // The partly filled buffer is dropped, so a failed result holds no audio.
        result.audio.setSize (0, 0);
    }
    return result;
}
} // namespace drv
