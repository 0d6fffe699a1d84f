#pragma once
// DravelProcessor: the one audio processor of the product.
//
// Threads:
// - Message thread: construction, destruction, prepareToPlay (never concurrent
//   with processBlock), state save and restore, every editor operation.
// - Audio thread: processBlock only. It takes no lock: parameters arrive through
//   the cached atomic pointers of paramCache, the feed through drv::Feed's
//   lock-free hand-over, the custom groove through the engine's exchange, and
//   the engine publishes its snapshot under a sequence counter.
// - worker (drv::Worker): loading and analysis jobs. Feed loads publish under
//   the feed's own lock; a groove job hands its result to the message thread
//   and checks aliveToken before touching the processor. The destructor
//   cancels them and waits for the running one before any member goes.
//
// What the editor and the tools use (message thread unless said otherwise):
// - parameterTree(): attachments by identifier; host-visible names and ranges.
// - applyPreset(i), presetIndex() (-1 for none; any thread), slumpa(group),
//   angra(), canUndo() (the undo button is enabled exactly while it is true).
// - loadFeed(paths), clearFeed(), requestNext(), feedStatus() (loading,
//   skipped files, the loop list with its names, files, current and next loop,
//   transition progress, bars to the next change), waitForFeedLoad(ms) for
//   tools that must not render before the loader is done.
// - loadGroove(file, done), useCustomGroove(pattern), hasUserGroove(),
//   getCustomGroove().
// - readView(fn): a consistent copy of the engine's snapshot, or no call.
// - recorder(): the GULD recording the timeline and the export read.
// - throwNow(): "KASTA", any thread.
// - saveSkolmBackup(): "SPARA TILL SKOLM".

#include "dsp/DnaPattern.h"
#include "dsp/Engine.h"
#include "dsp/LatencyBypass.h"
#include "core/HostClock.h"
#include "util/Worker.h"
#include "guld/GuldBookmarks.h"
#include "dsp/Params.h"
#include "feed/Feed.h"
#include "groove/GrooveExtractor.h"
#include "params/ParamCache.h"
#include "params/ParamChanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

class DravelProcessor : public juce::AudioProcessor
{
public:
    DravelProcessor();
    ~DravelProcessor() override;

    const juce::String getName() const override { return "DRAVEL"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // A host's bypass: the engine keeps running (so the way back is seamless)
    // and the output fades to the input delayed by the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    double getTailLengthSeconds() const override { return 6.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    // Defined beside the editor (editor/EditorFactory.cpp): the processor's
    // folder includes nothing from the editor's.
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The work of setStateInformation: false, with nothing changed, for a
    // block that is not a complete and valid DRAVEL state.
    bool restoreState (const void* data, int sizeInBytes);

    juce::AudioProcessorValueTreeState& parameterTree() { return parameters; }

    // Presets, randomise and undo (drv::ParamChanges). Each records the state
    // before it; angra restores the newest record, including the preset index
    // of that moment. Unknown indices and groups do nothing.
    void applyPreset (int index) { changes.applyPreset (index); }
    void slumpa (const juce::String& group) { changes.randomise (group); }
    void angra() { changes.undo(); }
    int presetIndex() const { return changes.presetIndex(); }
    // True while every parameter a preset sets holds that preset's value.
    bool soundIsPreset (int index) const { return changes.soundIsPreset (index); }
    bool canUndo() const { return changes.canUndo(); }
    std::size_t undoSteps() const { return changes.undoSteps(); }
    static constexpr std::size_t maxUndoSteps = drv::ParamChanges::maxUndoSteps;

    // The feed (drv::Feed): loads the audio files named or found in the given
    // folders on `worker` and publishes them as the new feed; a newer load or
    // clearFeed supersedes a running one; when no file is usable the current
    // feed stays.
    void loadFeed (const juce::StringArray& paths) { feed.load (paths); }
    // Cancels a running load and removes the feed.
    void clearFeed() { feed.clear(); }
    void requestNext() { feed.requestNext(); }
    drv::FeedStatus feedStatus() const { return feed.status(); }
    // Blocks until no feed load is running (-1 waits for ever); true when idle.
    bool waitForFeedLoad (int timeoutMs = -1) const { return feed.waitForLoad (timeoutMs); }

    // Calls fn with a consistent copy of the engine's snapshot, or not at all.
    void readView (const std::function<void (const drv::View&)>& fn) const;
    trb::GuldRecorder& recorder() { return engine.recorder; }
    // Message thread: the marks set on the recording.
    trb::GuldBookmarks& bookmarks() { return guldBookmarks; }
    // Any thread: grows by two with every snapshot published, so it stands
    // still while no audio runs (a standalone without an audio device).
    uint32_t viewVersion() const { return engine.viewVersion(); }
    // "KASTA", any thread: the next throwable hit is thrown.
    void throwNow() { engine.requestThrowNow(); }

    // "SPARA TILL SKOLM" (ProcessorBackup.cpp): the newest two minutes of the
    // GULD recording, written beside the ring file for SKOLM to fetch. Returns
    // that file, or no file when nothing has been recorded or writing failed.
    juce::File saveSkolmBackup();

    // "EGEN…" and a loop dropped on the groove box (ProcessorGroove.cpp): reads
    // one audio file on `worker` and extracts its groove; on success
    // useCustomGroove makes it the active groove. `done` runs on the message
    // thread with an empty string, or with a short reason (Swedish, for the
    // editor to translate) when nothing changed; never once the processor is gone.
    void loadGroove (const juce::File& file, std::function<void (const juce::String& failure)> done);
    struct GrooveFileResult
    {
        drv::GrooveAnalysis analysis;
        juce::String failure; // empty when analysis holds a groove
    };
    // Any thread: decodes the file (WAV, AIFF, FLAC, MP3, …) and extracts its
    // groove, or reads a MIDI clip's notes as its hits (GrooveMidiFile.h);
    // shouldStop is polled while decoding.
    // givenBpm: a tempo the user stated (0: none); hostBpm: the host's tempo,
    // used when the loop is whole bars at it, neither its name nor the user
    // gives a tempo, and its hits sit on that grid.
    static GrooveFileResult analyseGrooveFile (const juce::File& file, const std::function<bool()>& shouldStop,
                                               double givenBpm = 0.0, double hostBpm = 0.0);
    // One undoable change: an undo record, the pattern stored and published to
    // the engine, then `dna` set to "EGEN" as a complete gesture.
    void useCustomGroove (const drv::DnaPattern& pattern);
    bool hasUserGroove() const;
    // The user's groove (all zero without one).
    drv::DnaPattern getCustomGroove() const;
    // The groove the engine plays now, as it plays it, and its `dna` choice text.
    struct ChosenGroove
    {
        drv::DnaPattern pattern;
        juce::String name;
    };
    ChosenGroove chosenGroove() const;

    // How the running host dates the blocks it hands over (read from the
    // framework at construction); a host the framework cannot name is taken
    // to date them by their input. Audio-thread reads, so set it only while
    // no block is processed.
    void setBlockDating (drv::BlockDating dating) { blockDating = dating; }
    drv::BlockDating getBlockDating() const { return blockDating; }

    drv::Engine& getEngine() { return engine; }
    double getBeatClock() const { return beatClock; }
    const drv::Params& getParams() const { return params; }

private:
    struct ClockValues
    {
        double bpm = 124.0;
        double beatPos = 0.0;
        bool playing = true;
    };
    ClockValues readClock() const;
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    double currentRate() const;
    void runEngine (const ClockValues& clock, float* left, float* right, int numSamples);
    std::optional<drv::DnaPattern> customGrooveIfAny() const;
    void restoreCustomGroove (const std::optional<drv::DnaPattern>& groove);

    // Declared before everything that runs jobs on it, so it outlives them.
    drv::Worker worker;
    juce::AudioProcessorValueTreeState parameters;
    drv::Engine engine;
    drv::LatencyBypass bypass;
    drv::Feed feed { worker };
    drv::ParamChanges changes;
    drv::ParamCache paramCache;
    drv::Params params;
    trb::GuldBookmarks guldBookmarks;
    double beatClock = 0.0;
    drv::BlockDating blockDating = drv::BlockDating::byInput;

    // State saves, which hosts may run on any non-audio thread, read the
    // custom groove: grooveLock guards customGroove and hasCustomGroove and is
    // never taken on the audio thread.
    mutable juce::CriticalSection grooveLock;
    drv::DnaPattern customGroove {};
    bool hasCustomGroove = false;
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravelProcessor)
};
