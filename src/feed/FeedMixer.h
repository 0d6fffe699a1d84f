#pragma once
// The feed mixer: plays a list of loops by itself, locked to the host's bars,
// and mixes from one loop to the next like a DJ. The current loop runs on the
// bar grid; every so many bars (or on request) a similar loop is chosen and
// mixed in over a few bars, the bass swapped cleanly halfway, the treble faded
// over with equal power. The result is blended into the input by `matning`.
//
// Threads:
// - Audio thread: process(), once per block. All selection state below is its
//   own. It receives the list the caller loaded from LiveFeed for this block
//   and never keeps a reference past the block (only the list's address, to
//   notice that a new list arrived).
// - Message thread: prepare(), never concurrent with process(), and plain
//   reads of the four published status values.
// - nextRequested belongs to the caller: the message thread stores true, the
//   mixer exchanges it with false at every bar line.
//
// Decisions where the design leaves a choice:
// - A newly published list (of any length) starts on a random loop at once and
//   abandons a running transition, so a transition's target never outlives the
//   list it was chosen from.
// - feedBarsToChange counts to what the listener hears next: while a
//   transition runs, to its end; otherwise to the bar where the next automatic
//   one starts (transitionBars before each multiple of changeBars). With
//   `byte` "AV" there is no automatic change and it is 0 outside a transition.
// - A one-channel buffer receives one mono blend of the feed's two channels.

#include "dsp/Crossover.h"
#include "feed/LoopSet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace drv
{
// The four feed parameters of one block, as raw parameter values.
struct FeedSettings
{
    float amount = 0.0f;      // matning, 0 … 1
    int changeChoice = 1;     // byte: 16, 32, 64 bars, or "AV"
    int transitionChoice = 1; // overgang: 4, 8, 16 bars
    float variation = 0.35f;  // 0 … 1
};

// Bars between automatic changes for a `byte` choice; 0 for "AV".
int feedChangeBars (int changeChoice);
// Length of a transition: the `overgang` bars, at most half the change interval.
int feedTransitionBars (int changeChoice, int transitionChoice);

struct FeedClock
{
    double bpm = 124.0;
    double beatPos = 0.0;
    bool playing = true;
};

// Stereo sample of a loop at a host beat position: the loop's first sample
// falls on every multiple of bars × 4 beats, linear interpolation in between.
struct FeedFrame
{
    float left = 0.0f;
    float right = 0.0f;
};
FeedFrame readLoop (const LoopSet& loop, double beat);

class FeedMixer
{
public:
    // Message thread, never during process(): a new sample rate, cleared
    // crossover states, and a fresh random start at the next active block.
    void prepare (double sampleRate);

    // Audio thread. `list` may be null; `right` may be null for one channel.
    void process (const FeedList* list, std::atomic<bool>& nextRequested, const FeedSettings& settings,
                  const FeedClock& clock, float* left, float* right, int numSamples);

    // Published at the end of each block (audio thread writes, others read).
    std::atomic<int32_t> feedCurrent { -1 };
    std::atomic<int32_t> feedNext { -1 };
    std::atomic<float> feedProgress { 0.0f };
    std::atomic<float> feedBarsToChange { 0.0f };

private:
    struct BlockRules
    {
        int32_t count;
        int changeBars;
        int transitionBars;
        float variation;
    };

    void startList (const FeedList* list, int32_t count);
    void onBarLine (int64_t bar, const FeedList& list, const BlockRules& rules, std::atomic<bool>& nextRequested);
    FeedFrame crossfade (const FeedFrame& current, const FeedFrame& next, double bar, int transitionBars);
    void publish (const FeedClock& clock, const BlockRules& rules);
    void publishIdle();

    float feedSampleRate = 48000.0f;
    // The sixteen filter records: current left, current right, next left,
    // next right, each two low-pass and two high-pass stages.
    std::array<Crossover, 4> crossover {};
    int32_t currentSet = -1;
    int32_t nextSet = -1;
    bool transitioning = false;
    int64_t transitionStart = 0;
    int64_t lastBar = std::numeric_limits<int64_t>::min();
    std::array<int32_t, 4> recentSets { -1, -1, -1, -1 };
    int32_t recentPos = 0;
    uint32_t pickCounter = 30625;
    const FeedList* playedList = nullptr; // identity only, never dereferenced
};
} // namespace drv
