// An hour of audio through the whole processor, as fast as the machine runs
// it: the feed switching loops every 16 bars, the GULD recorder wrapping its
// 5-minute ring twelve times, the loop bus written, parameters moving. Prints
// the resident memory every ten minutes of audio, the output's peak and any
// non-finite sample. Not a test: run it by hand (`build/bench/dravel_long_run
// [minutes]`) and read the figures.

#include "core/PluginProcessor.h"
#include "dsp/Limiter.h"
#include "groove/DrumLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 512;

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void writeLoop (const juce::File& dir, int index)
{
    std::vector<groovetest::Hit> hits;
    const int perBar = 2 + index % 3;
    for (int b = 0; b < 4 * perBar; ++b)
        hits.push_back ({ b * 2.0 / perBar, 0.7f, b % 2 == 0 ? groovetest::Voice::kick : groovetest::Voice::hat });
    const auto samples = groovetest::render (hits, rate, 8.0);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (dir.getChildFile ("loop " + juce::String (index) + ".wav")), rate, 1, 16, {}, 0));
    const float* data[] { samples.data() };
    writer->writeFromFloatArrays (data, 1, static_cast<int> (samples.size()));
}

void setReal (DravelProcessor& p, const char* id, float value)
{
    auto* param = p.parameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 60.0;
    // A scratch home: the ring file and settings stay out of the user's.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dravel-long-run", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto loops = home.getChildFile ("loops");
    loops.createDirectory();
    for (int i = 0; i < 6; ++i)
        writeLoop (loops, i);

    double peak = 0.0;
    long long nonFinite = 0;
    {
        DravelProcessor p;
        p.applyPreset (20);
        setReal (p, "dravel", 0.9f);
        setReal (p, "slinga", 1.0f);
        setReal (p, "matning", 0.6f);
        setReal (p, "byte", 0.0f);     // a new loop every 16 bars
        setReal (p, "guldmin", 0.0f);  // a 5-minute recorder: it wraps every 5 minutes
        p.loadFeed (juce::StringArray (loops.getFullPathName()));
        p.waitForFeedLoad();
        p.setRateAndBufferSizeDetails (rate, blockFrames);
        p.prepareToPlay (rate, blockFrames);

        juce::AudioBuffer<float> buffer (2, blockFrames);
        juce::MidiBuffer midi;
        std::mt19937 random (11);
        const auto totalBlocks = static_cast<long long> (minutes * 60.0 * rate / blockFrames);
        const long long blocksPerTenMinutes = static_cast<long long> (600.0 * rate / blockFrames);
        const auto started = std::chrono::steady_clock::now();
        std::printf ("minute  resident MB  loop  recorded frames\n");
        std::printf ("%6.1f  %11.1f  %4d  %15llu\n", 0.0, residentMegabytes(), p.feedStatus().current,
                     static_cast<unsigned long long> (p.getEngine().recorder.written.load()));
        float phase = 0.0f;
        for (long long block = 0; block < totalBlocks; ++block)
        {
            // Parameters move as automation would, every second or so.
            if (block % 94 == 0)
                setReal (p, "svang", static_cast<float> (random() % 1000) / 1000.0f);
            for (int i = 0; i < blockFrames; ++i)
            {
                phase += 0.0131f;
                const float x = 0.25f * std::sin (phase) * ((i / 64) % 2 == 0 ? 1.0f : 0.3f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockFrames; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    if (! std::isfinite (y))
                        ++nonFinite;
                    else
                        peak = std::max (peak, static_cast<double> (std::abs (y)));
                }
            if ((block + 1) % blocksPerTenMinutes == 0 || block + 1 == totalBlocks)
                std::printf ("%6.1f  %11.1f  %4d  %15llu\n", (block + 1) * blockFrames / rate / 60.0, residentMegabytes(),
                             p.feedStatus().current, static_cast<unsigned long long> (p.getEngine().recorder.written.load()));
        }
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        std::printf ("%.1f minutes of audio in %.1f s (%.0fx real time)\n", minutes, seconds, minutes * 60.0 / seconds);
        std::printf ("peak %.6f (ceiling %.6f), non-finite samples %lld\n", peak, drv::Limiter::ceiling, nonFinite);
    }
    home.deleteRecursively();
    return nonFinite == 0 && peak <= drv::Limiter::ceiling ? 0 : 1;
}
