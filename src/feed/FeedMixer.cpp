/*
 * Plays the feed list sample by sample on the host's beat grid. process checks the list, the
 * amount and the clock, and restarts on a random loop when the list changes. For each sample it
 * calls onBarLine whenever the bar index changes; onBarLine ends finished transitions and starts
 * new ones, either on request or on the automatic schedule. Audio comes from readLoop, through
 * crossfade while a transition runs, and is blended into the buffer by amount. The selection state
 * persists across blocks, and publish reports it at each block's end.
 */
#include "feed/FeedMixer.h"

#include "feed/FeedChoice.h"

#include <algorithm>
#include <cmath>

namespace drv
{
namespace
{
constexpr float crossoverHz = 140.0f;
// Beyond this the bar index would lose its integer precision; such a position
// (or a non-finite one) mixes nothing.
constexpr double maxAbsBeat = 1.0e12;
} // namespace

int feedChangeBars (int changeChoice)
{
    // Out-of-range choices clamp to the ends: 7 selects the final 0 entry ("AV", no automatic
    // change) and -1 selects 16.
    static constexpr int changes[] { 16, 32, 64, 0 };
    return changes[std::clamp (changeChoice, 0, 3)];
}

int feedTransitionBars (int changeChoice, int transitionChoice)
{
    static constexpr int transitions[] { 4, 8, 16 };
    const int bars = transitions[std::clamp (transitionChoice, 0, 2)];
    const int changeBars = feedChangeBars (changeChoice);
    // Example: a 16-bar change with a 16-bar transition gives min (8, 16) = 8; with "AV" the
    // transition keeps its full length.
    return changeBars > 0 ? std::min (changeBars / 2, bars) : bars;
}

FeedFrame readLoop (const LoopSet& loop, double beat)
{
    const double length = loop.bars * 4.0;
    // fmod keeps the sign of beat, so negative positions are wrapped here: a 2-bar loop (8 beats)
    // at beat -2 gives -0.25, then 0.75.
    double phase = std::fmod (beat, length) / length;
    if (phase < 0.0)
        phase += 1.0;
    const std::size_t size = loop.left.size();
    const double p = (double) size * phase;
    const double whole = std::floor (p);
    const auto t = (float) (p - whole);
    // A phase that rounds up to exactly 1 is the loop's first sample again.
    const std::size_t i0 = (std::size_t) whole % size;
    const std::size_t i1 = (i0 + 1) % size;
    return { loop.left[i0] + (loop.left[i1] - loop.left[i0]) * t,
             loop.right[i0] + (loop.right[i1] - loop.right[i0]) * t };
}

void FeedMixer::prepare (double sampleRate)
{
    feedSampleRate = (float) sampleRate;
    for (auto& split : crossover)
        split.prepare (crossoverHz, feedSampleRate);
    currentSet = -1;
    nextSet = -1;
    transitioning = false;
}

void FeedMixer::process (const FeedList* list, std::atomic<bool>& nextRequested, const FeedSettings& settings,
                         const FeedClock& clock, float* left, float* right, int numSamples)
{
    // Clearing the played list means the same list, published again after an idle stretch, still
    // gets a fresh random start.
    if (list == nullptr || list->empty())
        playedList = nullptr;
    const double beatsPerSample = clock.bpm / 60.0 / feedSampleRate;
    // The beat position must be finite and must stay below maxAbsBeat in magnitude up to the
    // block's last sample.
    const bool usableClock = std::isfinite (clock.beatPos) && clock.bpm > 0.0 && std::isfinite (beatsPerSample)
                             && std::abs (clock.beatPos) + beatsPerSample * std::max (numSamples, 0) < maxAbsBeat;
    const float amount = settings.amount;
    // A NaN amount fails this comparison, so it counts as no feed.
    if (list == nullptr || list->empty() || ! (amount > 0.0001f) || ! usableClock)
    {
        publishIdle();
        return;
    }

    const auto count = (int32_t) std::min<std::size_t> (list->size(), (std::size_t) std::numeric_limits<int32_t>::max());
    if (list != playedList || currentSet < 0 || currentSet >= count)
        startList (list, count);

    const BlockRules rules { count, feedChangeBars (settings.changeChoice),
                             feedTransitionBars (settings.changeChoice, settings.transitionChoice),
                             settings.variation };
    const float dry = 1.0f - std::min (amount, 1.0f);
    const float wet = std::min (amount, 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const double beat = clock.beatPos + beatsPerSample * i;
        const double bar = beat / 4.0;
        const auto barIndex = (int64_t) std::floor (bar);
        // Bar lines are handled even while the transport is stopped, so transitions finish and
        // requests are consumed; only the audio is skipped. lastBar persists across blocks, so a
        // bar crossed at a block boundary is handled once.
        if (barIndex != lastBar)
        {
            lastBar = barIndex;
            onBarLine (barIndex, *list, rules, nextRequested);
        }
        if (! clock.playing)
            continue;

        FeedFrame f = readLoop (*(*list)[(std::size_t) currentSet], beat);
        if (transitioning && nextSet >= 0 && nextSet < count)
            f = crossfade (f, readLoop (*(*list)[(std::size_t) nextSet], beat), bar, rules.transitionBars);

        if (right != nullptr)
        {
            left[i] = f.left * wet + left[i] * dry;
            right[i] = f.right * wet + right[i] * dry;
        }
        else
        {
            left[i] = 0.5f * (f.left + f.right) * wet + left[i] * dry;
        }
    }

    publish (clock, rules);
}

void FeedMixer::startList (const FeedList* list, int32_t count)
{
    playedList = list;
    currentSet = (int32_t) (nextFeedRandom (pickCounter) % (uint32_t) count);
    transitioning = false;
    nextSet = -1;
}

void FeedMixer::onBarLine (int64_t bar, const FeedList& list, const BlockRules& rules,
                           std::atomic<bool>& nextRequested)
{
    // A transition ends at the first bar line at or past transitionStart + transitionBars; the new
    // loop is recorded in the four-slot ring recentSets, which chooseNextLoop receives.
    if (transitioning && bar >= transitionStart + rules.transitionBars)
    {
        currentSet = nextSet;
        nextSet = -1;
        transitioning = false;
        recentSets[(std::size_t) recentPos] = currentSet;
        recentPos = (recentPos + 1) % 4;
    }

    // Consumed at every bar line, also when it cannot be served.
    const bool requested = nextRequested.exchange (false);
    // Truncated remainder: bars before bar 0 never trigger an automatic change,
    // and each automatic transition ends on a multiple of changeBars.
    const bool automatic = rules.changeBars > 0 && bar % rules.changeBars == rules.changeBars - rules.transitionBars;
    // A request that arrives mid-transition, or when the list has a single loop, has already been
    // consumed and is therefore lost.
    if (transitioning || rules.count < 2 || ! (requested || automatic))
        return;

    nextSet = chooseNextLoop (list, currentSet, recentSets, rules.variation, pickCounter);
    if (nextSet >= 0 && nextSet != currentSet)
    {
        transitioning = true;
        transitionStart = bar;
    }
}

FeedFrame FeedMixer::crossfade (const FeedFrame& current, const FeedFrame& next, double bar, int transitionBars)
{
    // Example: start 24, 8 bars, bar 26 gives progress 0.25. The angle runs from 0 to π/2, so cos²
    // + sin² keeps the summed power of the two treble parts at one.
    const double progress = (bar - (double) transitionStart) / std::max (transitionBars, 1);
    const double theta = progress < 0.0 ? 0.0 : std::min (progress, 1.0) * 1.5707963267948966;
    const auto fadeOut = (float) std::cos (theta);
    const auto fadeIn = (float) std::sin (theta);
    // The bass switches at once halfway, at bar 28 in the example above. With transitionBars 1 the
    // integer half is 0, so the bass comes from the next loop from the start.
    const bool bassFromNext = bar >= (double) (transitionStart + transitionBars / 2);

    auto mixChannel = [&] (float c, float d, int channel) {
        float cLow, cHigh, dLow, dHigh;
        crossover[(std::size_t) channel].split (c, cLow, cHigh);
        crossover[(std::size_t) channel + 2].split (d, dLow, dHigh);
        // Filters 0 and 1 split the current loop's channels and filters 2 and 3 split the next
        // loop's, so each filter's state follows a single signal.
        return (bassFromNext ? dLow : cLow) + fadeOut * cHigh + fadeIn * dHigh;
    };
    return { mixChannel (current.left, next.left, 0), mixChannel (current.right, next.right, 1) };
}

void FeedMixer::publish (const FeedClock& clock, const BlockRules& rules)
{
    feedCurrent.store (currentSet);
    const double p = clock.beatPos / 4.0;
    if (transitioning)
    {
        feedNext.store (nextSet);
        const double progress = (p - (double) transitionStart) / std::max (rules.transitionBars, 1);
        feedProgress.store ((float) std::clamp (progress, 0.0, 1.0));
    }
    else
    {
        feedNext.store (-1);
        feedProgress.store (0.0f);
    }

    double barsToChange = 0.0;
    if (transitioning)
        barsToChange = std::max (0.0, (double) (transitionStart + rules.transitionBars) - p);
    else if (rules.changeBars > 0)
    {
        // Starts fall on bars b >= 0 with b mod changeBars = changeBars - transitionBars.
        const double offset = rules.changeBars - rules.transitionBars;
        // Example: offset 24, changeBars 32. At p = 30, floor (6 / 32) = 0 gives a start at 56,
        // which is 26 bars away. At p = 10 the next start is 24, and for any p before bar 0 the
        // max holds the first start at 24.
        const double start = std::max (offset, offset + rules.changeBars * (std::floor ((p - offset) / rules.changeBars) + 1.0));
        barsToChange = start - p;
    }
    feedBarsToChange.store ((float) barsToChange);
}

void FeedMixer::publishIdle()
{
    // Progress and bars-to-change keep their last published values while the mixer is idle.
    feedCurrent.store (-1);
    feedNext.store (-1);
}
} // namespace drv
