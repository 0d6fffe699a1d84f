#pragma once
// DravelProcessor: the one audio processor of the product.
//
// Threads:
// - Message thread: construction, destruction, prepareToPlay (never concurrent
//   with processBlock), state save and restore, every editor operation.
// - Audio thread: processBlock only. It takes no lock: parameters arrive through
//   the cached atomic pointers of paramCache, the feed list through liveFeed,
//   and the engine publishes its snapshot under a sequence counter.
// - workers ("Pool"): loading and analysis jobs. They publish their results on
//   the message thread or under feedLock, and check aliveToken before touching
//   the processor.

#include "dsp/DnaPattern.h"
#include "dsp/Engine.h"
#include "groove/GrooveExtractor.h"
#include "dsp/Params.h"
#include "feed/FeedMixer.h"
#include "feed/FeedParameters.h"
#include "feed/LiveFeed.h"
#include "params/ParamCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    double getTailLengthSeconds() const override { return 6.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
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

    // Editor operations (message thread).
    void requestNext();
    // Cancels a running load and removes the feed.
    void clearFeed();
    // Loads the audio files named or found in the given folders on `workers`
    // and publishes them as the new feed (ProcessorFeed.cpp). A newer load or
    // clearFeed supersedes it; when no file is usable the current feed stays.
    void loadFeed (const juce::StringArray& paths);
    // Calls fn with a consistent copy of the engine's snapshot, or not at all.
    void readView (const std::function<void (const drv::View&)>& fn) const;

    // "SPARA TILL SKOLM" (ProcessorBackup.cpp): the newest two minutes of the
    // GULD recording, written beside the ring file for SKOLM to fetch. Returns
    // that file, or no file when nothing has been recorded or writing failed.
    juce::File saveSkolmBackup();

    // "EGEN…" and a loop dropped on the groove box (ProcessorGroove.cpp): reads
    // one audio file on `workers` and extracts its groove; on success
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
    // groove; shouldStop is polled while decoding.
    static GrooveFileResult analyseGrooveFile (const juce::File& file, const std::function<bool()>& shouldStop);
    // One undoable change: an undo record, the pattern stored and published to
    // the engine, then `dna` set to "EGEN" as a complete gesture.
    void useCustomGroove (const drv::DnaPattern& pattern);
    bool hasUserGroove() const { return hasCustomGroove; }
    const drv::DnaPattern& getCustomGroove() const { return customGroove; }

    // Presets, randomise and undo (ProcessorState.cpp). Each records the state
    // before it into undoHistory; angra restores the newest record, including
    // the presetIndex of that moment. Unknown indices and groups do nothing.
    void applyPreset (int index);
    void slumpa (const juce::String& group);
    void angra();
    // One complete host-visible change: begin gesture, set and notify, end gesture.
    static void setParameterByGesture (juce::RangedAudioParameter& param, float normalisedValue);
    static constexpr size_t maxUndoSteps = 24;

    drv::Engine& getEngine() { return engine; }
    double getBeatClock() const { return beatClock; }
    const drv::Params& getParams() const { return params; }

    // Feed mixer state (ProcessorFeed.cpp). The audio thread owns feedMixer's
    // selection state and publishes its four status values (feedCurrent,
    // feedNext, feedProgress, feedBarsToChange); liveFeed hands it the list.
    std::atomic<bool> feedLoading { false };
    drv::LiveFeed liveFeed;
    std::atomic<bool> nextRequested { false };
    drv::FeedMixer feedMixer;
    std::atomic<int> feedSkipped { 0 }; // files the last load could not use

    juce::AudioProcessorValueTreeState parameters;

private:
    struct ClockValues
    {
        double bpm = 124.0;
        double beatPos = 0.0;
        bool playing = true;
    };
    ClockValues readClock() const;
    double currentRate() const;
    void mixFeed (const ClockValues& clock, float* left, float* right, int numSamples);
    // A loader job on `workers`; it publishes only while `number` is the newest load.
    void startFeedLoad (const juce::StringArray& paths, uint32_t number, bool keepGivenPaths);
    // Under feedLock: the new list into feedList and feedFiles, then into liveFeed.
    void publishFeed (std::shared_ptr<const drv::FeedList> list, const juce::StringArray& files);
    void runEngine (const ClockValues& clock, float* left, float* right, int numSamples);
    void recordUndo();
    void restoreFeedFiles (const juce::StringArray& files);
    void restoreCustomGroove (const std::optional<drv::DnaPattern>& groove);

    drv::Engine engine;

public:
    std::atomic<int32_t> presetIndex { -1 };
    std::vector<juce::ValueTree> undoHistory;
    std::shared_ptr<const drv::FeedList> feedList;
    juce::StringArray feedFiles;
    juce::CriticalSection feedLock;

private:
    drv::ParamCache paramCache;
    drv::FeedParameters feedParameters;
    // Bumped by every load and clear under feedLock; a job publishes only while
    // its number is still the newest. Shared so a job never reads the processor.
    std::shared_ptr<std::atomic<uint32_t>> feedLoadNumber = std::make_shared<std::atomic<uint32_t>> (0);
    drv::Params params;
    double beatClock = 0.0;
    // customGroove and hasCustomGroove are read by state saves, which hosts may
    // run on any non-audio thread: they change only under feedLock.
    drv::DnaPattern customGroove {};
    bool hasCustomGroove = false;
    juce::ThreadPool workers { 1 };
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravelProcessor)
};
