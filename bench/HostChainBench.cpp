// DRAVEL as a host sees it, against the plug-ins a producer would otherwise
// stack on a drum bus: the built VST3 and, when installed, the Debian LV2
// chain Dragonfly Room -> ZamDelay -> x42-dpl and Calf's tape simulator, all
// loaded through the framework's plug-in formats into this one process.
//
// The contenders take turns on the same loop, round after round, so that the
// load of a shared machine falls on all of them alike. Each turn is timed on
// this thread's CPU clock; the realtime factor is seconds of audio per second
// of CPU (100 means 1 % of one core). The ratio is taken per round, then the
// median of the rounds is reported.
//
// Usage: dravel_host_bench [--block N] [--rounds N] [--seconds S]

#include "HitLoop.h"
#include "ThreadClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 128.0;

struct Settings
{
    int block = 512;
    int rounds = 9;
    double seconds = 20.0;
};

Settings readSettings (int argc, char** argv)
{
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--block") == 0)
            s.block = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--rounds") == 0)
            s.rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--seconds") == 0)
            s.seconds = std::max (0.1, std::atof (argv[i + 1]));
    }
    return s;
}

std::string loadAverage()
{
    const juce::File file ("/proc/loadavg");
    return file.existsAsFile() ? file.loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toStdString() : "?";
}

struct HostPlayHead : juce::AudioPlayHead
{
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

class Loader
{
public:
    Loader() { manager.addDefaultFormats(); }

    // `where` is a bundle path for VST3 and a URI for LV2.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& formatName, const juce::String& where, int block)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        for (auto* format : manager.getFormats())
            if (format->getName() == formatName)
                format->findAllTypesForFile (found, where);
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = manager.createPluginInstance (*found[0], rate, block, error);
        if (instance == nullptr)
            return nullptr;
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        instance->setBusesLayout (stereo);
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);
        return instance;
    }

private:
    juce::AudioPluginFormatManager manager;
};

// One contender: a plug-in or a chain of them, run in series on one buffer.
struct Contender
{
    std::string name;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<double> factors;
    HostPlayHead head;

    bool ready() const { return ! plugins.empty(); }

    double run (const benchloop::HitLoop& loop, const Settings& s)
    {
        const int channels = std::max (2, plugins.front()->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, s.block);
        juce::MidiBuffer midi;
        const auto length = loop.left.size();
        const auto blocks = static_cast<int> (s.seconds * rate / s.block);
        for (auto& p : plugins)
            p->setPlayHead (&head);

        double cpu = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int i = 0; i < s.block; ++i)
            {
                const auto at = static_cast<size_t> (head.frame + i) % length;
                buffer.setSample (0, i, loop.left[at]);
                buffer.setSample (1, i, loop.right[at]);
            }
            const double start = benchclock::threadSeconds();
            for (auto& p : plugins)
            {
                midi.clear();
                p->processBlock (buffer, midi);
            }
            cpu += benchclock::threadSeconds() - start;
            head.frame += s.block;
        }
        const double factor = static_cast<double> (blocks) * s.block / rate / std::max (cpu, 1.0e-9);
        factors.push_back (factor);
        return factor;
    }
};

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Sets a parameter by its name and returns its text as the plug-in shows it,
// so the printout says what was actually measured.
juce::String setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
        {
            p->setValueNotifyingHost (normalised);
            return p->getCurrentValueAsText();
        }
    return "(no such parameter)";
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto settings = readSettings (argc, argv);
    const benchloop::HitLoop loop (rate, bpm);
    Loader loader;

    Contender dravel { "DRAVEL (VST3, dravel 1)", {}, {}, {} };
    if (auto p = loader.load ("VST3", juce::File (DRAVEL_ARTEFACTS).getChildFile ("VST3/DRAVEL.vst3").getFullPathName(), settings.block))
    {
        std::printf ("DRAVEL parameter set to %s\n", setParameter (*p, "DRAVEL", 1.0f).toRawUTF8());
        dravel.plugins.push_back (std::move (p));
    }
    if (! dravel.ready())
    {
        std::fprintf (stderr, "could not load the built DRAVEL.vst3 from %s\n", DRAVEL_ARTEFACTS);
        return 1;
    }

    Contender chain { "Dragonfly Room -> ZamDelay -> x42-dpl (LV2)", {}, {}, {} };
    for (const char* uri : { "urn:dragonfly:room", "urn:zamaudio:ZamDelay", "http://gareus.org/oss/lv2/dpl#stereo" })
        if (auto p = loader.load ("LV2", uri, settings.block))
            chain.plugins.push_back (std::move (p));
    if (chain.plugins.size() != 3)
        chain.plugins.clear();

    Contender tape { "Calf Tape Simulator (LV2)", {}, {}, {} };
    if (auto p = loader.load ("LV2", "http://calf.sourceforge.net/plugins/TapeSimulator", settings.block))
        tape.plugins.push_back (std::move (p));

    std::vector<Contender*> field { &dravel };
    for (auto* c : { &chain, &tape })
    {
        if (c->ready())
            field.push_back (c);
        else
            std::printf ("%s: not installed, skipped (make bench-deps installs it)\n", c->name.c_str());
    }

    std::printf ("48 kHz stereo, block %d, %.0f s of a %g BPM loop per turn, %d rounds; load average %s\n",
                 settings.block, settings.seconds, bpm, settings.rounds, loadAverage().c_str());

    // One warm-up turn each, not counted: first-touch page faults and caches.
    for (auto* c : field)
    {
        c->run (loop, settings);
        c->factors.clear();
    }

    std::printf ("columns:");
    for (auto* c : field)
        std::printf ("  %s;", c->name.c_str());
    std::printf ("\n");
    std::vector<double> ratios;
    for (int round = 0; round < settings.rounds; ++round)
    {
        std::printf ("round %d:", round + 1);
        for (auto* c : field)
            std::printf ("  %.1fx", c->run (loop, settings));
        if (chain.ready())
            ratios.push_back (dravel.factors.back() / chain.factors.back());
        std::printf ("\n");
        std::fflush (stdout);
    }

    std::printf ("\nmedian realtime factor per core (load average now %s):\n", loadAverage().c_str());
    for (auto* c : field)
    {
        const auto [low, high] = std::minmax_element (c->factors.begin(), c->factors.end());
        std::printf ("  %-46s %7.1fx  (range %.1f to %.1f)\n", c->name.c_str(), median (c->factors), *low, *high);
    }
    if (! ratios.empty())
        std::printf ("  DRAVEL / chain ratio (median of rounds): %.2f\n", median (ratios));

    for (auto* c : field)
        for (auto& p : c->plugins)
            p->releaseResources();
    return 0;
}
