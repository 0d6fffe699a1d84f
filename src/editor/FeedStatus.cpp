#include "editor/FeedStatus.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/Widgets.h"
#include "lang/Sprak.h"

#include <cmath>

namespace
{
juce::String loopName (const drv::FeedStatus& status, int index)
{
    // The list may have changed since the index was published.
    if (status.list == nullptr || index < 0 || (size_t) index >= status.list->size())
        return {};
    return juce::String::fromUTF8 ((*status.list)[(size_t) index]->name.c_str());
}
} // namespace

FeedStatus::FeedStatus (DravelProcessor& p) : dravel (&p)
{
    setInterceptsMouseClicks (false, false);
}

FeedStatus::Lines FeedStatus::describe (const drv::FeedStatus& status, bool changesOff)
{
    using sprak::tr;
    Lines lines;
    const int count = status.list != nullptr ? (int) status.list->size() : 0;
    if (status.loading)
    {
        lines.first = tr ("laddar och analyserar…");
        lines.firstColour = ArmColours::sodium;
        return lines;
    }
    if (count == 0)
    {
        // A load that found nothing usable says so instead of the invitation.
        lines.first = status.skipped > 0 ? tr ("Inga ljudfiler att spela") + "  (" + juce::String (status.skipped)
                                               + tr (" filer kunde inte läsas") + ")"
                                         : tr ("Ingen mapp. Ladda en mapp med loopar, så mixar DRAVEL dem snyggt i takt.");
        lines.firstColour = ArmColours::muted;
        lines.firstSize = 10.0f;
        return lines;
    }

    lines.firstColour = ArmColours::text;
    lines.first = status.current >= 0 ? loopName (status, status.current) : tr ("väntar på play");
    if (status.next >= 0)
        lines.first += juce::String::fromUTF8 ("  →  ") + loopName (status, status.next);

    lines.second = juce::String (count);
    // With automatic changes off a count only means something while a
    // requested transition runs.
    if (changesOff && status.next < 0)
        lines.second += tr (" ljud  ·  automatiska byten av");
    else
        lines.second += tr (" ljud  ·  nästa byte om ")
                      + juce::String (juce::jmax (0, (int) std::lround (status.barsToChange))) + " takter";
    if (status.skipped > 0)
        lines.second += "  ·  " + juce::String (status.skipped) + tr (" filer kunde inte läsas");
    lines.barFraction = status.next >= 0 ? juce::jlimit (0.0f, 1.0f, status.progress) : 0.0f;
    return lines;
}

FeedStatus::Lines FeedStatus::read() const
{
    const auto* byte = dynamic_cast<juce::AudioParameterChoice*> (dravel->parameterTree().getParameter ("byte"));
    const bool changesOff = byte != nullptr && byte->getIndex() == byte->choices.size() - 1;
    return describe (dravel->feedStatus(), changesOff);
}

void FeedStatus::refresh()
{
    auto lines = read();
    if (lines == shown)
        return;
    shown = std::move (lines);
    repaint();
}

void FeedStatus::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (ArmColours::ground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    const int lineWidth = juce::jmax (w - 16, 0);
    const juce::Rectangle<int> first { 8, 6, lineWidth, juce::jmin (juce::jmax (h - 12, 0), 16) };
    const juce::Rectangle<int> second { 8, 24, lineWidth, juce::jmin (juce::jmax (h - 30, 0), 14) };
    const juce::Rectangle<int> bar { 8, 42, lineWidth, juce::jmin (juce::jmax (h - 48, 0), 8) };

    shown = read();
    const auto& lines = shown;

    label (g, first, lines.first, lines.firstColour, lines.firstSize, juce::Justification::centredLeft);
    if (lines.second.isEmpty())
        return;
    label (g, second, lines.second, ArmColours::muted, 9.5f, juce::Justification::centredLeft);
    g.setColour (ArmColours::raised);
    g.fillRoundedRectangle (bar.toFloat(), 3.0f);
    const int filled = (int) (lines.barFraction * (float) (w - 16));
    if (filled > 0)
    {
        g.setColour (ArmColours::box (5));
        g.fillRoundedRectangle (bar.withWidth (filled).toFloat(), 3.0f);
    }
}
