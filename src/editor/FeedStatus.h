#pragma once
// The feed section's status panel: what the feed player is doing, which loop
// plays and which comes next, when the next change falls, and the transition's
// progress. Repainted by the main panel's timer; reads the processor only.

#include <juce_gui_basics/juce_gui_basics.h>

class DravelProcessor;
namespace drv
{
struct FeedStatus;
}

class FeedStatus : public juce::Component
{
public:
    explicit FeedStatus (DravelProcessor& processor);
    void paint (juce::Graphics& g) override;
    // Reads the feed's status; repaints only when the panel would change.
    void refresh();

    // What the panel shows for a status; texts are already translated.
    struct Lines
    {
        juce::String first, second;
        juce::Colour firstColour;
        bool bar = false;         // the transition bar is drawn
        float barFraction = 0.0f; // of the transition, 0 … 1

        bool operator== (const Lines& o) const
        {
            return first == o.first && second == o.second && firstColour == o.firstColour && bar == o.bar
                && barFraction == o.barFraction;
        }
    };
    // The settings that change what the status means.
    struct Settings
    {
        bool changesOff = false; // "BYTE" is "AV"
        bool silent = false;     // the "MATNING" level is at 0: no loop plays
    };
    static Lines describe (const drv::FeedStatus& status, Settings settings);

    // Both lines, in the panel's design width.
    static juce::Font lineFont();
    static float lineWidth();

private:
    Lines read() const;

    DravelProcessor* dravel;
    Lines shown;
};
