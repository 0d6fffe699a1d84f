// DRAVEL as a host sees it, against the plug-ins a producer would otherwise
// stack on a drum bus: the built VST3 and, when installed, the Debian LV2
// chain Dragonfly Room -> ZamDelay -> x42-dpl and Calf's tape simulator, all
// loaded through the framework's plug-in formats into this one process.
//
// Every contender is measured the same way, so that a noisy shared machine
// moves their figures alike and the ratio stays put:
// - turns are short (one pass of the loop) and alternate, the order turning
//   each round, so a burst of load falls on all of them;
// - each turn is timed on this thread's CPU clock (time preempted does not
//   count) as a realtime factor, seconds of audio per second of CPU (100
//   means 1 % of one core); its wall time, page faults and preemptions are
//   kept beside it;
// - every contender first plays the same stretch of the loop unmeasured
//   (90 s by default), and on until a turn takes no page fault, so that each
//   is measured in the state it keeps: a plug-in's buffers are touched for
//   the first time while it plays (DRAVEL's loop-bus slot, a mapped file,
//   takes 20 s of audio to fill), and DRAVEL's echo, once thrown on this
//   loop (after about 67 s), rings on at its feedback and costs from then on;
// - DRAVEL gets a loop-bus ring file of its own (a private settings folder),
//   since every instance on the machine writes the shared one, and another
//   process writing it would bill its cache traffic to this one;
// - medians and quartiles are reported, and the ratio is the median of the
//   per-round ratios.
//
// Usage: dravel_host_bench [--block N] [--rounds N] [--seconds S] [--warm-up S] [--peers no]

#include "HitLoop.h"
#include "HostSetup.h"
#include "ThreadClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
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

struct Settings
{
    int block = 512;
    int rounds = 24;
    double seconds = 3.75; // one pass of the loop at 128 BPM
    double warmUp = 90.0;
    bool peers = true; // "--peers no": DRAVEL alone, e.g. under a profiler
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
        else if (std::strcmp (argv[i], "--warm-up") == 0)
            s.warmUp = std::max (0.0, std::atof (argv[i + 1]));
        else if (std::strcmp (argv[i], "--peers") == 0)
            s.peers = std::strcmp (argv[i + 1], "no") != 0;
    }
    return s;
}

std::string loadAverage()
{
    const juce::File file ("/proc/loadavg");
    return file.existsAsFile() ? file.loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toStdString() : "?";
}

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
        benchhost::prepareStereo (*instance, rate, block);
        return instance;
    }

private:
    juce::AudioPluginFormatManager manager;
};

struct Turn
{
    double factor = 0.0, wallFactor = 0.0;
    benchclock::ThreadEvents events;
    int moved = 0; // blocks that found the thread on another core
};

// One contender: a plug-in or a chain of them, run in series on one buffer.
struct Contender
{
    std::string name;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<Turn> turns;
    benchhost::HostPlayHead head { rate, bpm };

    bool ready() const { return ! plugins.empty(); }

    Turn run (const benchloop::HitLoop& loop, const Settings& s)
    {
        const int channels = std::max (2, plugins.front()->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, s.block);
        juce::MidiBuffer midi;
        const auto length = loop.left.size();
        const auto blocks = static_cast<int> (s.seconds * rate / s.block);
        for (auto& p : plugins)
            p->setPlayHead (&head);

        Turn turn;
        double cpu = 0.0;
        int core = benchclock::currentCore();
        const auto eventsBefore = benchclock::ThreadEvents::now();
        const double wallStart = benchclock::wallSeconds();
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
            const int nowCore = benchclock::currentCore();
            turn.moved += nowCore != core;
            core = nowCore;
        }
        const double audio = static_cast<double> (blocks) * s.block / rate;
        turn.wallFactor = audio / std::max (benchclock::wallSeconds() - wallStart, 1.0e-9);
        turn.events = benchclock::ThreadEvents::now() - eventsBefore;
        turn.factor = audio / std::max (cpu, 1.0e-9);
        return turn;
    }

    std::vector<double> factors (double Turn::*field) const
    {
        std::vector<double> v;
        for (const auto& t : turns)
            v.push_back (t.*field);
        return v;
    }
};

// The q-quantile (0 … 1) of v, between neighbours.
double quantile (std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const double at = q * static_cast<double> (v.size() - 1);
    const auto below = static_cast<size_t> (at);
    const size_t above = std::min (below + 1, v.size() - 1);
    return v[below] + (at - static_cast<double> (below)) * (v[above] - v[below]);
}

double median (const std::vector<double>& v)
{
    return quantile (v, 0.5);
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
    const auto settingsFolder = benchhost::privateSettingsFolder();
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto settings = readSettings (argc, argv);
    const benchloop::HitLoop loop (rate, bpm);
    Loader loader;

    Contender dravel { "DRAVEL (VST3, dravel 1)", {}, {} };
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

    Contender chain { "Dragonfly Room -> ZamDelay -> x42-dpl (LV2)", {}, {} };
    Contender tape { "Calf Tape Simulator (LV2)", {}, {} };
    if (settings.peers)
    {
        for (const char* uri : { "urn:dragonfly:room", "urn:zamaudio:ZamDelay", "http://gareus.org/oss/lv2/dpl#stereo" })
            if (auto p = loader.load ("LV2", uri, settings.block))
                chain.plugins.push_back (std::move (p));
        if (chain.plugins.size() != 3)
            chain.plugins.clear();
        if (auto p = loader.load ("LV2", "http://calf.sourceforge.net/plugins/TapeSimulator", settings.block))
            tape.plugins.push_back (std::move (p));
    }

    std::vector<Contender*> field { &dravel };
    for (auto* c : { &chain, &tape })
    {
        if (c->ready())
            field.push_back (c);
        else if (settings.peers)
            std::printf ("%s: not installed, skipped (make bench-deps installs it)\n", c->name.c_str());
    }

    std::printf ("48 kHz stereo, block %d, %.2f s of a %g BPM loop per turn, %d rounds; load average %s\n",
                 settings.block, settings.seconds, bpm, settings.rounds, loadAverage().c_str());

    // Warm-up turns, not counted: the same stretch for all, then on until a
    // turn takes no page fault (within reason).
    const int leastWarmUps = static_cast<int> (std::ceil (settings.warmUp / settings.seconds));
    const int mostWarmUps = leastWarmUps + 16;
    for (auto* c : field)
    {
        int warmUps = 0;
        long faults = 0;
        for (bool faulted = true; (faulted || warmUps < leastWarmUps) && warmUps < mostWarmUps; ++warmUps)
        {
            const auto t = c->run (loop, settings);
            faulted = t.events.minorFaults + t.events.majorFaults > 0;
            faults += t.events.minorFaults + t.events.majorFaults;
        }
        std::printf ("warm-up: %-46s %3d turns, %ld page faults\n", c->name.c_str(), warmUps, faults);
    }

    std::printf ("columns (CPU-time factor, wall-clock factor in brackets):");
    for (auto* c : field)
        std::printf ("  %s;", c->name.c_str());
    std::printf ("\n");
    std::vector<double> ratios;
    for (int round = 0; round < settings.rounds; ++round)
    {
        // The order turns each round, so no contender always follows another.
        const auto n = field.size();
        for (size_t k = 0; k < n; ++k)
        {
            auto* c = field[(k + static_cast<size_t> (round)) % n];
            c->turns.push_back (c->run (loop, settings));
        }
        std::printf ("round %2d:", round + 1);
        for (auto* c : field)
            std::printf ("  %6.1fx (%5.1fx)", c->turns.back().factor, c->turns.back().wallFactor);
        if (chain.ready())
            ratios.push_back (dravel.turns.back().factor / chain.turns.back().factor);
        std::printf ("\n");
        std::fflush (stdout);
    }

    std::printf ("\nrealtime factor per core, median [quartiles] of %d turns (load average now %s):\n", settings.rounds,
                 loadAverage().c_str());
    for (auto* c : field)
    {
        const auto cpu = c->factors (&Turn::factor);
        long faults = 0, preempted = 0, moved = 0;
        for (const auto& t : c->turns)
        {
            faults += t.events.minorFaults + t.events.majorFaults;
            preempted += t.events.preempted;
            moved += t.moved;
        }
        std::printf ("  %-46s %7.1fx [%.1f, %.1f]  wall %.1fx; per turn %.1f preemptions, %.1f core changes; "
                     "%ld page faults\n",
                     c->name.c_str(), median (cpu), quantile (cpu, 0.25), quantile (cpu, 0.75),
                     median (c->factors (&Turn::wallFactor)), static_cast<double> (preempted) / settings.rounds,
                     static_cast<double> (moved) / settings.rounds, faults);
    }
    if (! ratios.empty())
        std::printf ("  DRAVEL / chain ratio, median [quartiles] of rounds: %.2f [%.2f, %.2f]\n", median (ratios),
                     quantile (ratios, 0.25), quantile (ratios, 0.75));

    for (auto* c : field)
        for (auto& p : c->plugins)
            p->releaseResources();
    for (auto* c : field)
        c->plugins.clear();
    if (! settingsFolder.empty())
        juce::File (settingsFolder).deleteRecursively();
    return 0;
}
