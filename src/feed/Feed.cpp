#include "feed/Feed.h"

#include "feed/FeedLoader.h"

namespace drv
{
Feed::Feed (Worker& owner) : worker (owner)
{
    loadIdle.signal();
}

void Feed::setLoading (bool isLoading)
{
    loading = isLoading;
    if (isLoading)
        loadIdle.reset();
    else
        loadIdle.signal();
}

void Feed::clear()
{
    // One lock around the whole removal: a loader job publishing at the same
    // moment can then never leave liveFeed pointing at a list we drop here.
    const juce::ScopedLock lock (listLock);
    ++*loadNumber;
    setLoading (false);
    liveFeed.publish (nullptr);
    list.reset();
    files.clear();
}

void Feed::load (const juce::StringArray& paths)
{
    uint32_t number;
    {
        const juce::ScopedLock lock (listLock);
        number = ++*loadNumber;
        setLoading (true);
    }
    startLoad (paths, number, false);
}

void Feed::restore (const juce::StringArray& given)
{
    uint32_t number;
    {
        const juce::ScopedLock lock (listLock);
        // A host that hands back the state it just took must not restart the
        // mix; a feed whose files were all missing is tried again.
        if (given == files && ! loading && (list != nullptr || given.isEmpty()))
            return;
        number = ++*loadNumber;
        liveFeed.publish (nullptr);
        list.reset();
        files = given;
        setLoading (! given.isEmpty());
    }
    if (! given.isEmpty())
        startLoad (given, number, true);
}

void Feed::startLoad (const juce::StringArray& paths, uint32_t number, bool keepGivenPaths)
{
    // The job polls only what it captured; it touches the Feed again under
    // listLock, and the owner stops the worker before the Feed goes.
    auto newest = loadNumber;
    const bool queued = worker.add ([this, paths, number, keepGivenPaths, newest] (const std::atomic<bool>& stopping) {
        const auto shouldStop = [&] { return stopping.load() || newest->load() != number; };
        auto result = loadFeedFiles (paths, FeedLoadLimits {}, shouldStop);

        const juce::ScopedLock lock (listLock);
        if (newest->load() != number)
            return; // superseded: the newer load or clear owns the status
        skipped = result.skipped;
        dropped = result.dropped;
        if (result.list != nullptr)
        {
            list = result.list;
            files = keepGivenPaths ? paths : result.files;
            liveFeed.publish (std::move (result.list));
        }
        setLoading (false);
    });
    if (! queued)
    {
        // No thread to load on: the feed stays as it is rather than loading for ever.
        const juce::ScopedLock lock (listLock);
        if (newest->load() == number)
            setLoading (false);
    }
}

FeedStatus Feed::status() const
{
    FeedStatus s;
    {
        const juce::ScopedLock lock (listLock);
        s.loading = loading;
        s.skipped = skipped;
        s.dropped = dropped;
        s.list = list;
        s.files = files;
    }
    s.current = mixer.feedCurrent.load();
    s.next = mixer.feedNext.load();
    s.progress = mixer.feedProgress.load();
    s.barsToChange = mixer.feedBarsToChange.load();
    return s;
}

void Feed::mix (const FeedClock& clock, float* left, float* right, int numSamples)
{
    const FeedList* playing = liveFeed.enterBlock();
    mixer.process (playing, nextRequested, parameters.read(), clock, left, right, numSamples);
    liveFeed.leaveBlock();
}
} // namespace drv
