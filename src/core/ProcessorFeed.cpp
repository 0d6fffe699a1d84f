#include "core/PluginProcessor.h"

#include "feed/FeedLoader.h"

void DravelProcessor::requestNext()
{
    nextRequested.store (true);
}

void DravelProcessor::clearFeed()
{
    // One lock around the whole removal: a loader job publishing at the same
    // moment can then never leave liveFeed pointing at a list we drop here.
    const juce::ScopedLock lock (feedLock);
    ++*feedLoadNumber;
    feedLoading = false;
    liveFeed.publish (nullptr);
    feedList.reset();
    feedFiles.clear();
}

void DravelProcessor::loadFeed (const juce::StringArray& paths)
{
    uint32_t number;
    {
        const juce::ScopedLock lock (feedLock);
        number = ++*feedLoadNumber;
        feedLoading = true;
    }
    startFeedLoad (paths, number, false);
}

void DravelProcessor::restoreFeedFiles (const juce::StringArray& files)
{
    uint32_t number;
    {
        const juce::ScopedLock lock (feedLock);
        // A host that hands back the state it just took must not restart the
        // mix; a feed whose files were all missing is tried again.
        if (files == feedFiles && ! feedLoading && (feedList != nullptr || files.isEmpty()))
            return;
        // The saved paths stay in feedFiles even while (or if) their files are
        // missing, so saving the state again never loses them.
        number = ++*feedLoadNumber;
        liveFeed.publish (nullptr);
        feedList.reset();
        feedFiles = files;
        feedLoading = ! files.isEmpty();
    }
    if (! files.isEmpty())
        startFeedLoad (files, number, true);
}

void DravelProcessor::startFeedLoad (const juce::StringArray& paths, uint32_t number, bool keepGivenPaths)
{
    // The job reads only what it captured; it touches the processor again only
    // while holding the alive token, which the destructor drops before it
    // drains the pool.
    std::weak_ptr<int> alive = aliveToken;
    auto newest = feedLoadNumber;
    workers.addJob ([this, paths, number, keepGivenPaths, alive, newest] {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        const auto shouldStop = [&] {
            return (job != nullptr && job->shouldExit()) || alive.expired() || newest->load() != number;
        };
        auto result = drv::loadFeedFiles (paths, drv::FeedLoadLimits {}, shouldStop);

        const auto token = alive.lock();
        if (token == nullptr)
            return;
        const juce::ScopedLock lock (feedLock);
        if (newest->load() != number)
            return; // superseded: the newer load or clear owns the status
        feedSkipped = result.skipped;
        if (result.list != nullptr)
            publishFeed (std::move (result.list), keepGivenPaths ? paths : result.files);
        feedLoading = false;
    });
}

void DravelProcessor::publishFeed (std::shared_ptr<const drv::FeedList> list, const juce::StringArray& files)
{
    const juce::ScopedLock lock (feedLock);
    feedList = list;
    feedFiles = files;
    liveFeed.publish (std::move (list));
}

void DravelProcessor::mixFeed (const ClockValues& clock, float* left, float* right, int numSamples)
{
    const drv::FeedList* list = liveFeed.enterBlock();
    feedMixer.process (list, nextRequested, feedParameters.read(), { clock.bpm, clock.beatPos, clock.playing }, left,
                       right, numSamples);
    liveFeed.leaveBlock();
}
