/*
 * Drives a processor's feed from the render tool. loadAndWait starts a load of the given paths,
 * blocks until it finishes and prints the loops found. Report is called after each rendered block.
 * It compares the processor's current and next loop indices with the last ones seen, prints each
 * change with its bar and file time, and adds up the bars each loop played for printSummary. Bars
 * are four beats at the tempo, start beat and sample rate given at construction.
 */
#include "RenderFeed.h"

#include "feed/FeedLoader.h"
#include "params/ParamIds.h"

#include <cmath>
#include <cstdio>

namespace renderfeed
{
std::optional<juce::String> loadAndWait (DravelProcessor& p, const juce::StringArray& paths)
{
    // Each path is resolved against the working directory at the moment of the call, before the
    // load starts.
    juce::StringArray absolute;
    for (const auto& path : paths)
        absolute.add (juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName());
    p.loadFeed (absolute);
    p.waitForFeedLoad();

    const auto status = p.feedStatus();
    // A null list counts as zero loops, so a missing feed and an empty one both return the reason.
    const int loops = status.list != nullptr ? (int) status.list->size() : 0;
    if (loops == 0)
        return "no usable loop in " + paths.joinIntoString (", ") + " (" + juce::String (status.skipped)
               + " file(s) skipped)";
    std::printf ("feed: %d loop(s), %d file(s) skipped\n", loops, status.skipped);
    if (status.dropped > 0)
        std::printf ("feed: %d further file(s) left out: at most %d are loaded\n", status.dropped,
                     drv::FeedLoadLimits {}.maxFiles);
    // Only a warning: loading still succeeds when the parameter is at or below zero.
    if (const auto* amount = p.parameterTree().getRawParameterValue (drv::ids::matning); amount != nullptr && amount->load() <= 0.0f)
        std::printf ("feed: matning is 0, so the loops are not heard (try --set matning=1)\n");
    for (int i = 0; i < loops; ++i)
    {
        const auto& loop = *(*status.list)[(size_t) i];
        std::printf ("  %2d  %-40s %3d bar(s)  traits %.2f %.2f %.2f\n", i, loop.name.c_str(), loop.bars,
                     loop.traits[0], loop.traits[1], loop.traits[2]);
    }
    return std::nullopt;
}

Report::Report (double sampleRate, double tempo, double firstBeat)
    : rate (sampleRate), bpm (tempo), startBeat (firstBeat)
{
}

void Report::afterBlock (DravelProcessor& p, juce::int64 endFrame)
{
    const auto status = p.feedStatus();
    const int nowCurrent = status.current;
    const int nowNext = status.next;
    // Both indices start at -1, so the first block with a loop playing reports it.
    if (nowCurrent == current && nowNext == next)
        return;

    // Changes happen on bar lines; blocks shorter than a bar place them exactly.
    const double bar = std::floor (barAt (endFrame));
    // The inverse of barAt applied to the whole bar; it is negative when the bar lies before the
    // first frame, which print shows with a minus sign.
    const auto frame = (juce::int64) std::llround ((bar * 4.0 - startBeat) * 60.0 / bpm * rate);
    if (nowCurrent != current)
    {
        // The loop being replaced is credited with the bars since it began, up to this bar line.
        if (current >= 0)
            played.push_back ({ nameOf (p, current), bar - currentSince });
        if (nowCurrent >= 0)
            print (bar, frame, "playing " + nameOf (p, nowCurrent));
        // The first block of a render starts mid-bar as often as not.
        currentSince = current < 0 ? barAt (0) : bar;
    }
    // A next index of -1 means no transition is pending and is never printed.
    if (nowNext >= 0 && nowNext != next)
        print (bar, frame, "transition to " + nameOf (p, nowNext));
    current = nowCurrent;
    next = nowNext;
}

void Report::printSummary (DravelProcessor& p, juce::int64 endFrame) const
{
    // Copied so the loop still playing can be credited up to endFrame while the recorded state
    // stays unchanged.
    auto all = played;
    if (current >= 0)
        all.push_back ({ nameOf (p, current), barAt (endFrame) - currentSince });
    std::printf ("loops played: %d\n", (int) all.size());
    for (const auto& [name, bars] : all)
        std::printf ("  %-40s %.1f bar(s)\n", name.toRawUTF8(), bars);
}

double Report::barAt (juce::int64 frame) const
{
    // Beats are startBeat plus bpm times seconds over 60, and four make a bar; frame 24000 at
    // 48000 Hz and 120 bpm from beat 0 is 1 beat, bar 0.25.
    return (startBeat + bpm * (double) frame / 60.0 / rate) / 4.0;
}

juce::String Report::nameOf (DravelProcessor& p, int index) const
{
    const auto list = p.feedStatus().list;
    // An index with no loop behind it prints as "#index".
    if (list == nullptr || index < 0 || index >= (int) list->size())
        return "#" + juce::String (index);
    return juce::String::fromUTF8 ((*list)[(size_t) index]->name.c_str());
}

void Report::print (double bar, juce::int64 frame, const juce::String& what) const
{
    const double seconds = (double) frame / rate;
    // Minutes and seconds with a leading minus for negative times: −61.5 s prints "-1:01.50".
    std::printf ("bar %6.0f  %s%d:%05.2f  %s\n", bar, seconds < 0 ? "-" : "", (int) (std::abs (seconds) / 60),
                 std::fmod (std::abs (seconds), 60.0), what.toRawUTF8());
}
} // namespace renderfeed
