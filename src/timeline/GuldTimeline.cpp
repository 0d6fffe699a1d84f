/*
 * Drives the GULD strip. A 66 ms timer keeps the selection following the present until a
 * mouse-down in the lanes fixes it, and it repaints only when the written count, selection, tempo
 * or status text has changed. Mouse x maps linearly onto capacity frames from the oldest kept
 * frame, capped at the last written one. The WAV and MIDI buttons call exportWav and exportMidi
 * for their file, and a clicked file is flashed and revealed through saved. Bookmarks come from
 * the owner's bookmarkAt hook, and recall turns one into a fixed selection that ends at the
 * present.
 */
#include "timeline/GuldTimeline.h"

#include "lang/Sprak.h"

#include <algorithm>
#include <cmath>

namespace trb
{
using sprak::tr;

GuldTimeline::GuldTimeline (GuldRecorder& r, GuldPalette p)
    : recorder (r), palette (p), bookmarkButton (tr ("BOKMÄRKE")), recallButton (tr ("ÅTERKALLA")),
      wavButton (tr ("DRA UT WAV"))
{
    for (auto* b : std::initializer_list<juce::Button*> { &bookmarkButton, &wavButton, &midiButton, &recallButton })
    {
        addAndMakeVisible (b);
        b->setColour (juce::TextButton::buttonColourId, palette.background.brighter (0.08f));
    }
    // Set after the loop so that the accent tint replaces the shared button colour on this button
    // only.
    bookmarkButton.setColour (juce::TextButton::buttonColourId, palette.accent.withAlpha (static_cast<juce::uint8> (0x40)));

    wavButton.setTooltip (tr ("Dra ut markeringen som wav till ditt musikprogram. Klick = spara i Musik/Zandrek."));
    midiButton.setTooltip (tr ("Dra ut markeringen som MIDI, ett spår per SKOLM-spår."));
    bookmarkButton.setTooltip (tr ("Märk det här ögonblicket i inspelningen, medan det spelar."));
    recallButton.setTooltip (tr ("Markera från bokmärket till nu: det senaste, eller det som ligger i markeringen. Dra sedan ut det."));

    bookmarkButton.onClick = [this] {
        if (onBookmark)
            onBookmark();
    };
    recallButton.onClick = [this] { recall(); };
    wavButton.makeFile = [this] { return exportWav(); };
    midiButton.makeFile = [this] { return exportMidi(); };
    wavButton.onSaved = midiButton.onSaved = [this] (const juce::File& f) { saved (f); };

    // About 15 ticks a second. A tick stays cheap when nothing changed, because timerTick compares
    // the new state against shown before it repaints.
    startTimer (66);
}

GuldTimeline::~GuldTimeline()
{
    stopTimer();
}

GuldTimeline::Span GuldTimeline::span() const
{
    Span s;
    // Loaded with acquire ordering before any peak or frame is read, following the read order the
    // header sets out.
    s.written = recorder.written.load (std::memory_order_acquire);
    s.capacity = recorder.capacity;
    // Until the ring first fills, oldest is 0; after that it trails written by capacity. For
    // example, capacity 1000 and written 2500 give oldest 1500.
    s.oldest = s.written > s.capacity ? s.written - s.capacity : 0;
    return s;
}

uint64_t GuldTimeline::frameAtX (int x) const
{
    const auto s = span();
    // A lanes area under 2 px wide divides by 1 instead, so f stays finite.
    const double width = lanesArea.getWidth() < 2 ? 1.0 : lanesArea.getWidth();
    const double f = std::clamp ((x - lanesArea.getX()) / width, 0.0, 1.0);
    // For example, capacity 48000, oldest 1000 and x halfway give 1000 + 24000 = 25000. The cap at
    // written makes a press past the recorded part land on the present.
    return std::min (s.oldest + static_cast<uint64_t> (static_cast<double> (s.capacity) * f), s.written);
}

void GuldTimeline::follow()
{
    const auto s = span();
    const double bpm = recorder.bpm.load();
    const double tempo = bpm > slowestTempo ? bpm : slowestTempo; // NaN counts as the slowest too
    // For example, 128 beats at 120 bpm is 64 s, which is 3 072 000 frames at 48 kHz. At 40 bpm or
    // below, or with NaN, the span is 192 s.
    const auto frames = static_cast<uint64_t> (followBeats * 60.0 / tempo * recorder.sampleRate);
    selEnd = s.written;
    // Clamped to oldest so the selection never starts before what the ring still holds.
    selStart = std::max (s.written > frames ? s.written - frames : 0, s.oldest);
}

void GuldTimeline::timerCallback()
{
    timerTick (juce::Time::getMillisecondCounter());
}

bool GuldTimeline::timerTick (uint32_t nowMs)
{
    // Following runs on every tick, so selEnd tracks written even on ticks that do not repaint.
    if (! manualSelection)
        follow();
    auto now = nowShown (nowMs);
    if (now == shown)
        return false;
    shown = std::move (now);
    repaint();
    return true;
}

GuldTimeline::Shown GuldTimeline::nowShown (uint32_t nowMs) const
{
    // The status text is part of the comparison, so a flash that starts or expires also triggers a
    // repaint.
    return { recorder.written.load (std::memory_order_acquire), selStart, selEnd, recorder.bpm.load(), statusText (nowMs) };
}

void GuldTimeline::mouseDown (const juce::MouseEvent& e)
{
    if (! lanesArea.contains (e.getPosition()))
        return;
    // The press point becomes both the anchor and an empty selection. From now on the selection
    // stays fixed in absolute frames.
    anchor = selStart = selEnd = frameAtX (e.getPosition().x);
    manualSelection = true;
}

void GuldTimeline::mouseDrag (const juce::MouseEvent& e)
{
    // While following, drags do nothing. Once the selection is manual, a drag spans from the
    // anchor to the pointer, on either side of the anchor.
    if (! manualSelection)
        return;
    const auto p = frameAtX (e.getPosition().x);
    selStart = std::min (p, anchor);
    selEnd = std::max (p, anchor);
    repaint();
}

void GuldTimeline::mouseDoubleClick (const juce::MouseEvent&)
{
    manualSelection = false;
    follow();
    repaint();
}

void GuldTimeline::resized()
{
    const auto area = juce::Rectangle<int> (10, 8, std::max (getWidth() - 20, 0), std::max (getHeight() - 16, 0));
    const int rowHeight = std::min (area.getHeight(), 22);
    const int stripWidth = std::min (area.getWidth(), midiEnabled ? 360 : 280);

    // Set before the loop, because the loop skips hidden buttons.
    midiButton.setVisible (midiEnabled);
    int x = area.getRight() - stripWidth;
    int left = stripWidth;
    for (auto* b : std::initializer_list<juce::Button*> { &bookmarkButton, &recallButton, &wavButton, &midiButton })
    {
        if (! b->isVisible())
            continue;
        // Each cell takes 90 px until the strip runs out, so on a narrow panel the later buttons
        // shrink to zero width. For example, 280 px with three visible buttons gives 90, 90, 90
        // and leaves 10 px unused.
        const int cell = std::min (90, left);
        b->setBounds (x + 2, area.getY(), std::max (cell - 4, 0), rowHeight);
        x += cell;
        left -= cell;
    }

    lanesArea = { 10, area.getY() + rowHeight + 6, area.getWidth(), std::max (area.getHeight() - rowHeight - 6, 0) };
}

void GuldTimeline::flash (const juce::String& text, uint32_t nowMs)
{
    flashText = text;
    flashTime = nowMs;
    repaint();
}

juce::String GuldTimeline::statusText (uint32_t nowMs) const
{
    // Unsigned subtraction keeps the age right across a wraparound of the millisecond counter.
    if (flashText.isNotEmpty() && nowMs - flashTime < flashMs)
        return flashText;
    if (recorder.capacity == 0)
        return tr ("alltid på · spelar in så fort ljud kommer");
    // For example, a capacity of 14 400 000 frames at 48 kHz is 300 s, shown as 5 min. A zero rate
    // shows 0.
    const double minutes = recorder.sampleRate > 0.0 ? static_cast<double> (recorder.capacity) / recorder.sampleRate / 60.0 : 0.0;
    return tr ("alltid på · senaste ") + juce::String (static_cast<juce::int64> (std::round (minutes)))
           + tr (" min · markera och dra ut");
}

juce::String GuldTimeline::selectionLabel() const
{
    const double seconds = static_cast<double> (selEnd - selStart) / recorder.sampleRate;
    // 240 is 4 beats a bar times 60 s. For example, 64 s at 120 bpm is 32 bars.
    const double bars = seconds * recorder.bpm.load() / 240.0;
    // Swedish writes a decimal comma.
    const auto number = [] (double x) {
        const auto s = juce::String (x, 1);
        return sprak::engelska() ? s : s.replaceCharacter ('.', ',');
    };
    return number (seconds) + juce::String (juce::CharPointer_UTF8 (" s  ·  ")) + number (bars) + tr (" takter");
}

void GuldTimeline::selectRange (uint64_t first, uint64_t end)
{
    selStart = std::min (first, end);
    selEnd = std::max (first, end);
    anchor = selStart;
    manualSelection = true;
    repaint();
}

void GuldTimeline::recall()
{
    // Without the hook or any bookmarks, a flash tells the user how to set one.
    if (! bookmarkAt || bookmarkCount <= 0)
    {
        flash (tr ("Inga bokmärken än: tryck BOKMÄRKE medan det spelar"));
        return;
    }

    // The latest bookmark inside the selection, else the latest of all; the
    // lower index wins a tie.
    int inside = -1, latest = -1;
    uint64_t insidePos = 0, latestPos = 0;
    for (int i = 0; i < bookmarkCount; ++i)
    {
        const auto pos = bookmarkAt (i);
        if (! pos)
            continue;
        if (latest < 0 || *pos > latestPos)
            latest = i, latestPos = *pos;
        // The check is inclusive at both ends, so a bookmark exactly at selEnd counts as inside.
        if (*pos >= selStart && *pos <= selEnd && (inside < 0 || *pos > insidePos))
            inside = i, insidePos = *pos;
    }
    const int chosen = inside >= 0 ? inside : latest;
    // Every bookmarkAt call returned nothing, so nothing is selected and no message is shown.
    if (chosen < 0)
        return;
    // The selection ends at the current written count and becomes manual, so it stays put while
    // recording continues.
    selectRange (inside >= 0 ? insidePos : latestPos, span().written);
    if (onRecall)
        onRecall (chosen);
    flash (tr ("Markerat från bokmärket till nu"));
}

juce::File GuldTimeline::reportFailure (const GuldExport& result)
{
    // Only a non-empty failure is flashed. The file is returned either way, and the button checks
    // existsAsFile before using it.
    if (result.failure.isNotEmpty())
        flash (tr (result.failure));
    return result.file;
}

juce::File GuldTimeline::exportWav()
{
    // Checked first so that an empty selection does not create the save folder.
    if (keptPart (recorder, selStart, selEnd).size() == 0)
        return {};
    return reportFailure (exportGuldWav (recorder, selStart, selEnd, guldFolder (productName), productName));
}

juce::File GuldTimeline::exportMidi()
{
    // The owner's lane count and lane-name hook go along with the selection.
    return reportFailure (
        exportGuldMidi (recorder, selStart, selEnd, guldFolder (productName), productName, { laneCount, laneName }));
}

void GuldTimeline::saved (const juce::File& file)
{
    flash (tr ("Sparad: ") + file.getFileName());
    // reveal shows the file in the system's file browser unless the owner replaces or clears it.
    if (reveal)
        reveal (file);
}
} // namespace trb
