// krullan-tail: reads the Krullan ring file the way SKOLM does, without
// changing it.
//
//   krullan-tail [--ring FILE]                                 each channel's state
//   krullan-tail [--ring FILE] --copy CHANNEL SECONDS OUT.wav  the newest SECONDS
//                                                              of CHANNEL (1 … 4)
//
// The copy is a 32-bit float stereo WAV at 48 kHz holding the ring's samples
// bit for bit; the line printed names the bus frames it holds. Without --ring
// the user's own ring file is read. Every failure is one line on stderr and a
// non-zero exit.

#include "CommandLine.h"
#include "loopbus/LoopBusWriter.h"
#include "loopbus/RingFile.h"
#include "loopbus/RingLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{
namespace ring = drv::ring;

// The newest frames stay this far from the slot's oldest entry, which a
// running writer overwrites next.
constexpr uint64_t marginFrames = 48000;
constexpr int copyAttempts = 8;

struct Options
{
    juce::String ringFile;
    int channel = 0; // 1 … 4 when copying
    double seconds = 0.0;
    juce::File output;
    bool help = false;
};

int fail (const juce::String& message)
{
    std::fprintf (stderr, "krullan-tail: %s\n", message.toRawUTF8());
    return 1;
}

const commandline::Table<Options>& table()
{
    using commandline::flag;
    static const commandline::Table<Options> rows {
        { "--help", "", "print this text", flag (&Options::help, true) },
        { "-h", "", "the same as --help", flag (&Options::help, true) },
        { "--ring", "FILE", "read this ring file instead of the user's own", commandline::text (&Options::ringFile) },
        { "--copy", "CHANNEL", "copy the newest SECONDS of CHANNEL (1 to 4) to OUT.wav",
          commandline::number (&Options::channel, 1, ring::numSlots, true) },
    };
    return rows;
}

constexpr const char* usage
    = "usage: krullan-tail [--ring FILE]                                 each channel's state\n"
      "       krullan-tail [--ring FILE] --copy CHANNEL SECONDS OUT.wav  the newest SECONDS of CHANNEL\n";

std::optional<juce::String> parseArguments (const juce::StringArray& args, Options& o)
{
    juce::StringArray positional;
    if (auto bad = commandline::parse (table(), args, o, positional))
        return bad;
    if (o.help)
        return std::nullopt;
    if (o.channel == 0)
        return positional.isEmpty() ? std::nullopt : std::optional<juce::String> ("unexpected " + positional[0] + " (see --help)");
    if (positional.size() != 2)
        return juce::String ("--copy needs CHANNEL SECONDS OUT.wav");
    const auto seconds = commandline::parseNumber (positional[0]);
    if (! seconds || ! (*seconds > 0.0))
        return juce::String ("the length must be a positive number of seconds");
    o.seconds = *seconds;
    o.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return std::nullopt;
}

void printState (const uint8_t* base)
{
    const int64_t now = drv::LoopBusWriter::wallClockMs();
    for (int c = 0; c < ring::numSlots; ++c)
    {
        const uint8_t* s = ring::slot (base, c);
        if (ring::slotMagic (s) != ring::magic)
        {
            std::printf ("channel %d: not initialised\n", c + 1);
            continue;
        }
        const auto frames = static_cast<unsigned long long> (ring::framesWritten (s));
        const int64_t beat = ring::heartbeatMs (s);
        if (beat == 0)
            std::printf ("channel %d: KRLN v%u, %llu frames written, no heartbeat yet\n", c + 1,
                         ring::slotVersion (s), frames);
        else
            std::printf ("channel %d: KRLN v%u, %llu frames written, heartbeat %.3f s ago\n", c + 1,
                         ring::slotVersion (s), frames, static_cast<double> (now - beat) / 1000.0);
    }
}

struct Copy
{
    uint64_t first = 0;
    std::vector<float> left, right;
};

// Copies the newest frames, then checks that the writer has not come round to
// any of them meanwhile; if it has, the copy is taken again.
std::optional<Copy> copyNewest (const uint8_t* s, uint64_t wanted)
{
    for (int attempt = 0; attempt < copyAttempts; ++attempt)
    {
        const uint64_t end = ring::framesWritten (s);
        const uint64_t count = std::min ({ wanted, end, ring::ringFrames - marginFrames });
        Copy copy;
        copy.first = end - count;
        copy.left.resize (count);
        copy.right.resize (count);
        for (uint64_t i = 0; i < count; ++i)
        {
            const float* pair = ring::entry (s, copy.first + i);
            copy.left[i] = pair[0];
            copy.right[i] = pair[1];
        }
        // The frame being written now is not counted yet; it overwrites entry
        // `after`, which belongs to frame after − ringFrames.
        std::atomic_thread_fence (std::memory_order_acquire);
        const uint64_t after = ring::framesWritten (s);
        if (after < copy.first + ring::ringFrames)
            return copy;
    }
    return std::nullopt;
}

std::optional<juce::String> writeWav (const juce::File& file, const Copy& copy)
{
    const auto partial = file.getSiblingFile (file.getFileName() + ".part");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (partial);
        if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
            return "cannot write " + file.getFullPathName();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), ring::busRate, 2, 32, {}, 0));
        if (writer == nullptr)
            return "cannot write WAV " + file.getFullPathName();
        stream.release();
        const float* channels[] { copy.left.data(), copy.right.data() };
        if (! writer->writeFromFloatArrays (channels, 2, static_cast<int> (copy.left.size())))
        {
            writer.reset();
            partial.deleteFile();
            return "write failed for " + file.getFullPathName();
        }
    }
    if (! partial.moveFileTo (file))
    {
        partial.deleteFile();
        return "cannot move the copy into place at " + file.getFullPathName();
    }
    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    if (auto bad = parseArguments (commandline::arguments (argc, argv), o))
        return fail (*bad);
    if (o.help)
    {
        std::printf ("%s", commandline::help (usage, table()).toRawUTF8());
        return 0;
    }

    const auto ringFile = o.ringFile.isEmpty() ? drv::defaultRingFile()
                                               : juce::File::getCurrentWorkingDirectory().getChildFile (o.ringFile);
    const juce::MemoryMappedFile mapped (ringFile, juce::MemoryMappedFile::readOnly);
    if (mapped.getData() == nullptr)
        return fail ("cannot open " + ringFile.getFullPathName());
    if (static_cast<uint64_t> (mapped.getSize()) < ring::fileBytes)
        return fail (ringFile.getFullPathName() + " is too short for a ring file");
    const auto* base = static_cast<const uint8_t*> (mapped.getData());

    if (o.channel == 0)
    {
        std::printf ("ring %s\n", ringFile.getFullPathName().toRawUTF8());
        printState (base);
        return 0;
    }

    const uint8_t* s = ring::slot (base, o.channel - 1);
    if (ring::slotMagic (s) != ring::magic)
        return fail ("channel " + juce::String (o.channel) + " is not initialised");
    // More than the ring holds is cut to what it can give anyway.
    const double seconds = std::min (o.seconds, static_cast<double> (ring::ringFrames) / ring::busRate);
    const auto copy = copyNewest (s, static_cast<uint64_t> (seconds * ring::busRate));
    if (! copy)
        return fail ("the writer kept overwriting the frames being copied");
    if (copy->left.empty())
        return fail ("nothing has been written to channel " + juce::String (o.channel));
    if (auto bad = writeWav (o.output, *copy))
        return fail (*bad);

    const auto first = static_cast<unsigned long long> (copy->first);
    const auto count = static_cast<unsigned long long> (copy->left.size());
    std::printf ("channel %d: frames %llu to %llu (%llu frames, %.3f s) -> %s\n", o.channel, first,
                 first + count - 1, count, static_cast<double> (count) / ring::busRate,
                 o.output.getFullPathName().toRawUTF8());
    return 0;
}
