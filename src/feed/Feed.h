#pragma once
// drv::Feed: everything behind "MATNING": the loop list and the files it came
// from, the loader jobs that fill it, the hand-over to the audio thread and
// the mixer that plays it.
//
// Threads:
// - Message thread (and the host's state thread): load, restore, clear,
//   requestNext, status, waitForLoad. listLock guards the list, its files and
//   the load status among them and the loader jobs; it is never taken on the
//   audio thread.
// - The owner's worker thread: one loader job per load. A job publishes only
//   while its load is still the newest; any newer load or clear supersedes it
//   and makes it stop early. The owner clears the feed and stops its worker
//   before destroying the Feed, so a job never outlives it.
// - Audio thread: mix() only, lock-free. It sees the list
//   through LiveFeed, the next request through an atomic exchange, and
//   publishes the mixer's status through the mixer's atomics.

#include "feed/FeedMixer.h"
#include "feed/FeedParameters.h"
#include "feed/LiveFeed.h"
#include "util/Worker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace drv
{
// What the editor and the tools show of the feed, taken in one go.
struct FeedStatus
{
    bool loading = false;                  // a loader job is running
    int skipped = 0;                       // files the last finished load could not use
    int dropped = 0;                       // files it left out beyond its file limit
    std::shared_ptr<const FeedList> list;  // the loops being played; null without a feed
    juce::StringArray files;               // what the state saves as the feed's files
    int32_t current = -1;                  // loop playing, -1 for none
    int32_t next = -1;                     // loop mixed in, -1 outside a transition
    float progress = 0.0f;                 // of the running transition, 0 … 1
    float barsToChange = 0.0f;             // bars until the next change
};

class Feed
{
public:
    explicit Feed (Worker& worker);

    // lookup (identifier) returns the parameter tree's raw value pointer, or null.
    template <typename Lookup>
    void bindParameters (Lookup&& lookup)
    {
        parameters.build (lookup);
    }

    // Message thread, never during mix().
    void prepare (double sampleRate) { mixer.prepare (sampleRate); }
    // Audio thread: blends this block's feed into the buffer (`right` may be null).
    void mix (const FeedClock& clock, float* left, float* right, int numSamples);

    // Loads the audio files named or found in the given folders and publishes
    // them as the new feed. When no file is usable the current feed stays.
    void load (const juce::StringArray& paths);
    // A restored state's files. They stay the feed's files even while (or if)
    // they are missing, so saving again never loses them. The same files
    // again, already loaded, change nothing.
    void restore (const juce::StringArray& files);
    // Cancels a running load and removes the feed.
    void clear();
    // At the next bar line the mixer moves on to another loop, if it can.
    void requestNext() { nextRequested.store (true); }

    FeedStatus status() const;
    // Blocks until no load is running or timeoutMs passes (-1 waits for ever);
    // true when idle.
    bool waitForLoad (int timeoutMs) const { return loadIdle.wait (timeoutMs); }

private:
    void startLoad (const juce::StringArray& paths, uint32_t number, bool keepGivenPaths);
    // Under listLock: the loading flag and the event waiters block on.
    void setLoading (bool loading);

    Worker& worker;
    FeedParameters parameters;
    LiveFeed liveFeed;
    FeedMixer mixer;
    // Message thread stores true; the audio thread exchanges it with false at a bar line.
    std::atomic<bool> nextRequested { false };

    mutable juce::CriticalSection listLock;
    std::shared_ptr<const FeedList> list; // owner of what liveFeed shows the audio thread
    juce::StringArray files;
    bool loading = false;
    int skipped = 0;
    int dropped = 0;
    juce::WaitableEvent loadIdle { true };
    // Bumped by every load and clear under listLock; a job publishes only while
    // its number is still the newest. Shared so a job can poll it without the lock.
    std::shared_ptr<std::atomic<uint32_t>> loadNumber = std::make_shared<std::atomic<uint32_t>> (0);
};
} // namespace drv
