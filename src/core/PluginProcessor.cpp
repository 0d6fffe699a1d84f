#include "core/PluginProcessor.h"
#include "core/StateBlock.h"

#include "core/HostClock.h"
#include "core/MonoChunks.h"
#include "loopbus/RingFile.h"
#include "params/ParamIds.h"
#include "params/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
// The framework names Ardour, REAPER and Bitwig; Mixbus and Carla only show
// in the host's path (a Carla run from its Python front end shows as another
// host, which is dated the same way).
drv::KnownHost runningHost (const juce::PluginHostType& host)
{
    const auto path = juce::PluginHostType::getHostPath();
    if (host.isArdour())
        return drv::KnownHost::ardour;
    if (path.containsIgnoreCase ("mixbus"))
        return drv::KnownHost::mixbus;
    if (host.isReaper())
        return drv::KnownHost::reaper;
    if (host.isBitwigStudio())
        return drv::KnownHost::bitwig;
    if (path.containsIgnoreCase ("carla"))
        return drv::KnownHost::carla;
    return drv::KnownHost::other;
}
} // namespace

DravelProcessor::DravelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, drv::stateRootType, drv::createLayout()),
      changes (parameters, [this] { return customGrooveIfAny(); },
               [this] (const std::optional<drv::DnaPattern>& groove) { restoreCustomGroove (groove); })
{
    const auto rawValue = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    paramCache.build (rawValue);
    feed.bindParameters (rawValue);
    blockDating = drv::datingOf (runningHost (juce::PluginHostType()));
    // A new instance starts on the first preset, with nothing to undo.
    applyPreset (0);
    changes.clearHistory();
}

DravelProcessor::~DravelProcessor()
{
    // Groove jobs see the token gone; feed jobs see their load superseded.
    aliveToken.reset();
    feed.clear();
    // Every job polls for its stop between chunks of a file and never waits on
    // an open, so it ends soon; the worker waits for it without a time limit
    // and never kills its thread.
    worker.stop();
}

void DravelProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto* guldmin = parameters.getRawParameterValue (drv::ids::guldmin);
    const int guldChoice = guldmin != nullptr ? static_cast<int> (guldmin->load()) : 1;

    engine.prepare (sampleRate, drv::simd::best());
    engine.recorder.prepare (sampleRate, guldChoice);
    // The ring file is opened once; a failed open is retried at the next prepare.
    // An offline render runs faster than real time, which SKOLM's live reader
    // cannot follow, so it never opens the bus.
    if (! engine.loopBus.hasMapping() && ! isNonRealtime())
        engine.loopBus.attach (drv::openRingFile (drv::defaultRingFile()));
    engine.loopBus.prepare (sampleRate);
    feed.prepare (sampleRate);
    // Prepare sets the engine up completely, the custom groove included; no
    // block runs meanwhile, so the exchange cannot race the reader.
    {
        const juce::ScopedLock lock (grooveLock);
        if (hasCustomGroove)
            engine.publishCustomGroove (customGroove);
    }

    const int latency = engine.latencySamples();
    // A bypass switch fades over 10 ms.
    bypass.prepare (latency, std::max (maximumBlockSize, 1), static_cast<int> (std::lround (0.010 * sampleRate)));
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

double DravelProcessor::currentRate() const
{
    // A host that prepared without announcing its rate still gets a finite clock.
    const double rate = getSampleRate();
    return rate > 0.0 ? rate : static_cast<double> (engine.sampleRate());
}

bool DravelProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;
    return layout.getMainInputChannelSet() == out;
}

DravelProcessor::ClockValues DravelProcessor::readClock() const
{
    std::optional<double> tempo, ppq;
    bool hostPlaying = false;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                tempo = *bpm;
            if (const auto beats = position->getPpqPosition())
                ppq = *beats;
            if (ppq && drv::usableBeatPosition (ppq))
                ppq = drv::inputBeatPosition (*ppq, blockDating, getLatencySamples(),
                                              drv::usableTempo (tempo).value_or (124.0), currentRate());
            hostPlaying = position->getIsPlaying();
        }
    }
    const auto clock = drv::hostClock (tempo, ppq, hostPlaying, beatClock);
    return { clock.bpm, clock.beatPos, clock.playing };
}

void DravelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    render (buffer, midi, false);
}

void DravelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    render (buffer, midi, true);
}

void DravelProcessor::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;
    midi.clear();

    const int n = buffer.getNumSamples();
    if (n == 0 || buffer.getNumChannels() == 0)
        return;

    auto clock = readClock();
    drv::fillParams (params, paramCache);
    clock.bpm = std::clamp (clock.bpm, 40.0, 300.0);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    // The bypass line holds parts of the prepared block size; a host that
    // hands over more gets it processed in such parts, each on its own clock.
    for (int done = 0; done < n;)
    {
        const int part = std::min (n - done, bypass.maxPart());
        ClockValues at = clock;
        if (done > 0)
            at.beatPos = clock.beatPos + clock.bpm * done / 60.0 / currentRate();
        float* l = left + done;
        float* r = right != nullptr ? right + done : nullptr;
        bypass.keepInput (l, r, part);
        feed.mix ({ at.bpm, at.beatPos, at.playing }, l, r, part);
        runEngine (at, l, r, part);
        bypass.apply (l, r, part, bypassed);
        done += part;
    }

    beatClock = clock.beatPos + clock.bpm * n / 60.0 / currentRate();
}

void DravelProcessor::runEngine (const ClockValues& clock, float* left, float* right, int n)
{
    if (right != nullptr)
    {
        engine.process (params, clock.bpm, clock.beatPos, clock.playing, left, right, n);
        return;
    }

    drv::processMonoInChunks (engine, params, clock.bpm, clock.beatPos, clock.playing, currentRate(), left, n);
}

void DravelProcessor::readView (const std::function<void (const drv::View&)>& fn) const
{
    // A few tries: the audio thread rewrites the snapshot only once per block.
    drv::View copy;
    for (int attempt = 0; attempt < 4; ++attempt)
        if (engine.readView (copy))
        {
            fn (copy);
            return;
        }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravelProcessor();
}
