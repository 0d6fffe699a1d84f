/*
 * Turns the feed player's status into the feed panel's two text lines and progress bar, and draws
 * them. describe maps a status and two parameter-derived settings to a Lines value and needs no
 * component, while read gathers those settings from the parameter tree and takes the processor's
 * feedStatus. refresh compares a fresh Lines with the one last shown and repaints only on a
 * difference; paint reads again and stores what it draws in shown. playingLine measures with
 * lineFont and lineWidth, so its ellipsis cuts match the width the lines are drawn in.
 */
#include "editor/FeedStatus.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ContentLayout.h"
#include "editor/Widgets.h"
#include "lang/Sprak.h"
#include "params/ParamIds.h"

#include <cmath>

namespace
{
// Name of the loop at index in the status's list, decoded from UTF-8, or an empty string when
// there is no list or the index is negative or past the end.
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
    // The panel only displays: clicks and drags pass through it and its children to whatever lies
    // beneath.
    setInterceptsMouseClicks (false, false);
}

juce::Font FeedStatus::lineFont()
{
    return labelFont (typeSize::small);
}

float FeedStatus::lineWidth()
{
    // 8 pixels of margin on each side, matching where paint places the rows; a feed area narrower
    // than 16 gives 0 instead of a negative width.
    return (float) juce::jmax (layout::feedArea.getWidth() - 16, 0);
}

namespace
{
// "a  →  b" in the line's width: file names are the user's, so a long one is
// cut with an ellipsis, the longer name first.
juce::String playingLine (const juce::String& current, const juce::String& next)
{
    const auto font = FeedStatus::lineFont();
    const float width = FeedStatus::lineWidth();
    if (next.isEmpty())
        return fitWithEllipsis (current, font, width);
    const juce::String arrow = juce::String::fromUTF8 ("  →  ");
    const float room = width - font.getStringWidthFloat (arrow);
    const float a = font.getStringWidthFloat (current), b = font.getStringWidthFloat (next);
    // The current name gets at least half the room, plus whatever the next name leaves: with room
    // 200 and next 50 wide it may use 150, and with next 180 wide it still gets 100.
    const float forCurrent = juce::jmax (room / 2.0f, room - b);
    const auto head = fitWithEllipsis (current, font, forCurrent);
    // The next name gets what the current one actually uses, not its allowance, so a short current
    // name frees space: with room 200 and current 60 wide, next may use 140.
    const auto tail = fitWithEllipsis (next, font, room - juce::jmin (a, font.getStringWidthFloat (head)));
    // A last cut over the joined line keeps it within width even if the separately fitted parts
    // don't add up exactly.
    return fitWithEllipsis (head + arrow + tail, font, width);
}
} // namespace

FeedStatus::Lines FeedStatus::describe (const drv::FeedStatus& status, Settings settings)
{
    using sprak::tr;
    Lines lines;
    const int count = status.list != nullptr ? (int) status.list->size() : 0;
    // Loading is checked first, so it shows even while an older list is still present, with no
    // second line and no bar.
    if (status.loading)
    {
        lines.first = tr ("laddar och analyserar…");
        lines.firstColour = ArmColours::sodium;
        return lines;
    }
    if (count == 0)
    {
        // A load that found nothing usable says so instead of the invitation.
        lines.firstColour = ArmColours::muted;
        if (status.skipped > 0)
            lines.first = tr ("Inga ljudfiler att spela") + "  (" + juce::String (status.skipped)
                        + tr (" filer kunde inte läsas") + ")";
        else
        {
            lines.first = tr ("Ingen mapp laddad.");
            lines.second = tr ("Ladda en mapp med loopar, så mixar DRAVEL dem i takt.");
        }
        return lines;
    }

    lines.firstColour = ArmColours::text;
    lines.second = juce::String (count);
    if (settings.silent)
    {
        // The mixer plays nothing at level 0; point to the knob that changes that.
        lines.first = tr ("MATNING står på 0 %: inga loopar hörs");
        lines.second += tr (" ljud  ·  vrid upp MATNING till höger →");
        return lines;
    }

    // With no current loop the first line is a waiting text, and a next index of -1 leaves out the
    // arrow and the second name.
    lines.first = playingLine (status.current >= 0 ? loopName (status, status.current) : tr ("väntar på play"),
                               status.next >= 0 ? loopName (status, status.next) : juce::String());
    // A count only means something while a change can come: with one loop
    // there is nothing to change to, and with automatic changes off only a
    // requested transition runs.
    if (count == 1)
        lines.second += tr (" ljud  ·  inget annat att byta till");
    else if (settings.changesOff && status.next < 0)
        lines.second += tr (" ljud  ·  automatiska byten av");
    else
    {
        // Whole bars still to go: "in 1 bar" until the bar line where it starts.
        const int bars = juce::jmax (0, (int) std::ceil (status.barsToChange - 1.0e-3f));
        // Only a count of 1 takes the singular word; every other count, 0 included, takes the
        // plural.
        lines.second += tr (" ljud  ·  nästa byte om ") + juce::String (bars) + tr (bars == 1 ? " takt" : " takter");
    }
    if (status.skipped > 0)
        lines.second += juce::String::fromUTF8 ("  ·  ") + juce::String (status.skipped) + tr (" olästa");
    lines.bar = true;
    // The bar fills only while a next loop is chosen; progress outside 0…1 is clamped.
    lines.barFraction = status.next >= 0 ? juce::jlimit (0.0f, 1.0f, status.progress) : 0.0f;
    return lines;
}

FeedStatus::Lines FeedStatus::read() const
{
    auto& tree = dravel->parameterTree();
    // The cast gives null when ids::byte is not a choice parameter, and changesOff then stays
    // false.
    const auto* byte = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (drv::ids::byte));
    const auto* level = tree.getRawParameterValue (drv::ids::matning);
    Settings settings;
    // Changes count as off only when the last choice is selected: with four choices the index must
    // be 3.
    settings.changesOff = byte != nullptr && byte->getIndex() == byte->choices.size() - 1;
    // Written as not-greater-than, so a level at or below 0.0001 counts as silent, as does a NaN;
    // a missing parameter counts as audible.
    settings.silent = level != nullptr && ! (level->load() > 0.0001f);
    return describe (dravel->feedStatus(), settings);
}

void FeedStatus::refresh()
{
    auto lines = read();
    // Lines compares every field, so a change in the bar fraction alone also triggers a repaint.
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
    // Three rows at fixed offsets 6, 24 and 42, each capped at its design height and shrunk, down
    // to 0, when the component is too short for it.
    const juce::Rectangle<int> first { 8, 6, lineWidth, juce::jmin (juce::jmax (h - 12, 0), 16) };
    const juce::Rectangle<int> second { 8, 24, lineWidth, juce::jmin (juce::jmax (h - 30, 0), 14) };
    const juce::Rectangle<int> bar { 8, 42, lineWidth, juce::jmin (juce::jmax (h - 48, 0), 8) };

    // paint reads the status again instead of using shown, so a repaint from any source draws the
    // present state, and shown ends up matching the screen for the next refresh.
    shown = read();
    const auto& lines = shown;

    label (g, first, lines.first, lines.firstColour, typeSize::small, juce::Justification::centredLeft);
    // An empty second line, as while loading, ends the drawing before the bar.
    if (lines.second.isEmpty())
        return;
    label (g, second, lines.second, ArmColours::muted, typeSize::small, juce::Justification::centredLeft);
    if (! lines.bar)
        return;
    g.setColour (ArmColours::raised);
    g.fillRoundedRectangle (bar.toFloat(), 3.0f);
    // The fill spans the rows' width: at w 416 and fraction 0.5 it fills 200 of 400 pixels, and a
    // fill under one pixel draws nothing.
    const int filled = (int) (lines.barFraction * (float) (w - 16));
    if (filled > 0)
    {
        g.setColour (ArmColours::box (5));
        g.fillRoundedRectangle (bar.withWidth (filled).toFloat(), 3.0f);
    }
}
