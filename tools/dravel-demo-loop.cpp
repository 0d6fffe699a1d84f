// dravel-demo-loop: synthesises a short drum loop (kick, snare, hats and a
// chord stab) so the demo needs no audio from anywhere else.
//
//   dravel-demo-loop OUT.wav [--bars N] [--bpm B] [--rate HZ]

#include "CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double twoPi = 6.283185307179586;

// One hit in the loop: its start time, the branch of sampleOf that synthesises it, and a gain.
struct Voice
{
    double start;  // seconds
    int kind;      // 0 kick, 1 snare, 2 hat, 3 stab
    float level;
};

struct Options
{
    int bars = 4;
    double bpm = 124.0, rate = 48000.0;
    bool help = false;
};

const commandline::Table<Options>& table()
{
    using commandline::flag;
    using commandline::number;
    static const commandline::Table<Options> rows {
        { "--help", "", "print this text", flag (&Options::help, true) },
        { "-h", "", "the same as --help", flag (&Options::help, true) },
        { "--bars", "N", "length in bars, 1 to 64 (4)", number (&Options::bars, 1, 64, true) },
        { "--bpm", "B", "tempo, 60 to 200 (124)", number (&Options::bpm, 60, 200) },
        { "--rate", "HZ", "sample rate, 22050 to 192000 (48000)", number (&Options::rate, 22050, 192000) },
    };
    return rows;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "dravel-demo-loop: %s\n", message.toRawUTF8());
    return 1;
}

// The sample of one voice at absolute time t; each kind is a sound under an exponential decay,
// silent before its start.
float sampleOf (const Voice& v, double t, juce::Random& noise)
{
    const double age = t - v.start;
    if (age < 0.0)
        return 0.0f;
    switch (v.kind)
    {
        case 0:
        {
            // Pitch falls from 150 Hz to 48 Hz: the sub the engine must leave alone.
            const double phase = twoPi * (48.0 * age + (150.0 - 48.0) * 0.03 * (1.0 - std::exp (-age / 0.03)));
            return v.level * (float) (std::sin (phase) * std::exp (-age / 0.25));
        }
        case 1:
            // 60 % white noise and 40 % a 190 Hz sine, decaying over 90 ms.
            return v.level * (float) ((0.6 * (noise.nextFloat() * 2.0f - 1.0f) + 0.4 * std::sin (twoPi * 190.0 * age))
                                      * std::exp (-age / 0.09));
        case 2:
            return v.level * (noise.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-age / 0.025);
        default:
        {
            // A minor chord stab on A with a little detune.
            double s = 0.0;
            // Each of the four notes also sounds 0.3 % sharp at 0.3 of its level; the eight sines
            // are scaled by 0.2.
            for (double f : { 220.0, 261.63, 329.63, 440.0 })
                s += std::sin (twoPi * f * age) + 0.3 * std::sin (twoPi * f * 1.003 * age);
            return v.level * 0.2f * (float) (s * std::exp (-age / 0.18));
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray positional;
    Options o;
    if (auto bad = commandline::parse (table(), commandline::arguments (argc, argv), o, positional))
        return fail (*bad);
    if (o.help)
    {
        std::printf ("%s", commandline::help ("usage: dravel-demo-loop OUT.wav [options]   a drum loop with a chord stab, "
                                              "as a 24-bit WAV\n", table()).toRawUTF8());
        return 0;
    }
    if (positional.size() != 1)
        return fail ("needs one output file (see --help)");
    const int bars = o.bars;
    const double bpm = o.bpm, rate = o.rate;

    // At 124 BPM a sixteenth lasts 60/124/4 ≈ 0.121 s, so a 16-step bar lasts about 1.94 s.
    const double sixteenth = 60.0 / bpm / 4.0;
    std::vector<Voice> voices;
    // Kick on every quarter, snare on steps 4 and 12, a hat on every step (louder on even steps),
    // and a stab on step 6, plus step 11 in every second bar.
    for (int step = 0; step < bars * 16; ++step)
    {
        const double t = step * sixteenth;
        const int inBar = step % 16;
        if (inBar % 4 == 0)
            voices.push_back ({ t, 0, 0.9f });
        if (inBar == 4 || inBar == 12)
            voices.push_back ({ t, 1, 0.5f });
        voices.push_back ({ t, 2, inBar % 2 == 0 ? 0.25f : 0.12f });
        if (inBar == 6 || (inBar == 11 && (step / 16) % 2 == 1))
            voices.push_back ({ t, 3, 0.5f });
    }

    // Four bars at 124 BPM and 48000 Hz: 64 × 0.12097 s × 48000 ≈ 371613 frames.
    const int frames = (int) std::lround (bars * 16 * sixteenth * rate);
    juce::AudioBuffer<float> audio (2, frames);
    // A fixed seed makes every run draw the same noise, so the same options give the same file.
    juce::Random noise (0x5eed);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        float l = 0.0f, r = 0.0f;
        for (const auto& v : voices)
        {
            // A voice is only computed within 1 s of its start; by then the longest decay, the
            // kick's, is down to e^-4.
            if (t < v.start || t > v.start + 1.0)
                continue;
            const float s = sampleOf (v, t, noise);
            // Hats a little left, stab a little right: a stereo picture to work on.
            l += s * (v.kind == 2 ? 1.0f : v.kind == 3 ? 0.8f : 1.0f);
            r += s * (v.kind == 2 ? 0.8f : 1.0f);
        }
        // Halved for headroom, since overlapping voices are summed.
        audio.setSample (0, i, 0.5f * l);
        audio.setSample (1, i, 0.5f * r);
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    out.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so the old one is deleted first.
    out.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (out);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        return fail ("cannot write " + out.getFullPathName());
    }
    // Once createWriterFor succeeds the writer owns the stream; on failure the unique_ptr still
    // deletes it.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    std::printf ("%s: %d bars at %.0f BPM, %.2f s\n", out.getFileName().toRawUTF8(), bars, bpm, frames / rate);
    return 0;
}
