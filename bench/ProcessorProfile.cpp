// The host benchmark's DRAVEL turn without the plug-in format, for
// instruction counters: the same loop (128 BPM), the same preset at DRAVEL
// 100 %, the same play head, warmed up as long, then a fixed stretch measured.
// Three ways of running it separate what the wrapper costs from what the
// material costs:
//   processor  DravelProcessor::processBlock, as the VST3 wrapper calls it
//              (clock, parameter snapshot, feed, engine, recorder, loop bus)
//   taps       the processor's own engine (recorder and loop bus prepared)
//              called with the processor's parameters, skipping the rest
//   engine     a bare engine (no recorder, no loop bus) with those parameters
// Usage:
//   dravel_processor_profile [processor|taps|engine] [seconds] [block] [warm-up] [hash]
//   dravel_processor_profile compare [rounds] [block] [warm-up]
// Prints the realtime factor on the thread's CPU clock, or with "hash" a hash
// of every output sample (the three ways give the same bits). "compare" runs
// the processor and the bare engine in turns of one pass of the loop, the
// order turning each round as in the host benchmark, and prints the median
// factor of each and of the per-round ratio: what the wrapper and its taps
// cost in time, with machine noise falling on both alike. Under
//   valgrind --tool=callgrind --toggle-collect='*measured*'
// only the measured stretch is counted.

#include "EngineRunner.h"
#include "HitLoop.h"
#include "HostSetup.h"
#include "ThreadClock.h"
#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 128.0;

enum class Way
{
    processor,
    taps,
    engine,
};

struct Driver
{
    Way way;
    int block;
    const benchloop::HitLoop& loop;
    DravelProcessor& processor;
    const drv::Params params;
    drv::Engine bare;
    benchhost::HostPlayHead head { rate, bpm };
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;

    Driver (Way w, int blockSize, const benchloop::HitLoop& l, DravelProcessor& p, const drv::Params& filled)
        : way (w), block (blockSize), loop (l), processor (p), params (filled)
    {
        if (way == Way::processor)
            processor.setPlayHead (&head);
        bare.prepare (rate, drv::simd::best());
    }

    void step()
    {
        const auto length = loop.left.size();
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        for (int i = 0; i < block; ++i)
        {
            const auto at = static_cast<size_t> (head.frame + i) % length;
            left[i] = loop.left[at];
            right[i] = loop.right[at];
        }
        if (way == Way::processor)
            processor.processBlock (buffer, midi);
        else
        {
            // The beat position exactly as the processor reads it from the play head.
            const double beat = bpm * static_cast<double> (head.frame) / 60.0 / rate;
            auto& engine = way == Way::taps ? processor.getEngine() : bare;
            engine.process (params, bpm, beat, true, left, right, block);
        }
        head.frame += block;
    }

    void runFor (double seconds)
    {
        const auto end = head.frame + static_cast<juce::int64> (seconds * rate);
        while (head.frame < end)
            step();
    }
};

[[gnu::noinline]] void measured (Driver& driver, double seconds)
{
    driver.runFor (seconds);
}

uint64_t outputHash (Driver& driver, double seconds)
{
    uint64_t hash = 14695981039346656037ull;
    const auto end = driver.head.frame + static_cast<juce::int64> (seconds * rate);
    while (driver.head.frame < end)
    {
        driver.step();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < driver.block; ++i)
            {
                uint32_t bits;
                const float x = driver.buffer.getSample (c, i);
                std::memcpy (&bits, &x, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    return hash;
}

// At DRAVEL 100 %, on its first preset as a host loads it.
std::unique_ptr<DravelProcessor> preparedProcessor (int block)
{
    auto processor = std::make_unique<DravelProcessor>();
    benchhost::prepareStereo (*processor, rate, block);
    if (auto* dravel = processor->parameterTree().getParameter ("dravel"))
        dravel->setValueNotifyingHost (1.0f);
    return processor;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int compare (const benchloop::HitLoop& loop, const drv::Params& params, int rounds, int block, double warmUp)
{
    const auto processor = preparedProcessor (block);
    Driver ways[] = { { Way::processor, block, loop, *processor, params }, { Way::engine, block, loop, *processor, params } };
    benchrun::flushDenormals();
    for (auto& way : ways)
        way.runFor (warmUp);
    const double turn = 60.0 / bpm * 8.0; // one pass of the loop
    std::vector<double> factors[2], ratios;
    for (int round = 0; round < rounds; ++round)
    {
        for (int k = 0; k < 2; ++k)
        {
            const int w = (k + round) % 2;
            const double start = benchclock::threadSeconds();
            ways[w].runFor (turn);
            factors[w].push_back (turn / (benchclock::threadSeconds() - start));
        }
        ratios.push_back (factors[1].back() / factors[0].back());
    }
    std::printf ("block %d, %d rounds of %.2f s after %.1f s: processor %.1fx, bare engine %.1fx realtime (medians); "
                 "engine / processor %.3f (median of rounds)\n",
                 block, rounds, turn, warmUp, median (factors[0]), median (factors[1]), median (ratios));
    return 0;
}

int run (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "processor";
    const double seconds = argc > 2 ? std::atof (argv[2]) : 10.0;
    const int block = argc > 3 ? std::max (1, std::atoi (argv[3])) : 512;
    const double warmUp = argc > 4 ? std::atof (argv[4]) : 90.0;
    const bool hash = argc > 5 && std::string (argv[5]) == "hash";
    if (mode != "processor" && mode != "taps" && mode != "engine" && mode != "compare")
    {
        std::fprintf (stderr, "usage: dravel_processor_profile [processor|taps|engine] [seconds] [block] "
                              "[warm-up] [hash]\n       dravel_processor_profile compare [rounds] [block] [warm-up]\n");
        return 2;
    }
    const Way way = mode == "processor" ? Way::processor : mode == "taps" ? Way::taps : Way::engine;

    static const benchloop::HitLoop loop (rate, bpm);
    // The parameters the processor hands its engine, read from a first
    // instance after one silent block (an engine prepared again is not quite
    // a fresh one, so the measured instance starts untouched).
    drv::Params params;
    {
        auto first = preparedProcessor (block);
        juce::AudioBuffer<float> silence (2, block);
        juce::MidiBuffer midi;
        silence.clear();
        first->processBlock (silence, midi);
        params = first->getParams();
    }
    if (mode == "compare")
        return compare (loop, params, std::max (1, static_cast<int> (seconds)), block, warmUp);
    const auto processor = preparedProcessor (block);
    Driver driver (way, block, loop, *processor, params);
    benchrun::flushDenormals();

    driver.runFor (warmUp);
    if (hash)
    {
        std::printf ("%s, block %d, %.1f s after %.1f s: output hash %016llx\n", mode.c_str(), block, seconds, warmUp,
                     static_cast<unsigned long long> (outputHash (driver, seconds)));
        return 0;
    }
    const double start = benchclock::threadSeconds();
    measured (driver, seconds);
    const double used = benchclock::threadSeconds() - start;
    std::printf ("%s, block %d, after %.1f s: %.1f s of audio in %.3f s CPU = %.1fx realtime\n", mode.c_str(), block,
                 warmUp, seconds, used, seconds / used);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto settingsFolder = benchhost::privateSettingsFolder();
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = run (argc, argv);
    }
    if (! settingsFolder.empty())
        juce::File (settingsFolder).deleteRecursively();
    return result;
}
