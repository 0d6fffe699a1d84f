// DravelContent's layout, what it paints itself, and its 33 ms refresh.

#include "editor/DravelContent.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/Sections.h"
#include "lang/Sprak.h"

namespace
{
// The SLINGA card's line, in milliseconds.
constexpr juce::uint32 loopStatusMs = 3000;
// A groove file that was not taken: long enough to read a reason and a name.
constexpr juce::uint32 grooveStatusMs = 8000;
// A standalone whose snapshot stood still this long has no audio device running.
constexpr juce::uint32 stillAudioMs = 1500;

// Exact equality on the five weights the macro meter draws, in the order paint() lists them.
bool sameMeter (const drv::View& a, const drv::View& b)
{
    return a.swingWeight == b.swingWeight && a.motionWeight == b.motionWeight && a.throwWeight == b.throwWeight
        && a.roomWeight == b.roomWeight && a.loopWeight == b.loopWeight;
}
} // namespace

void DravelContent::resized()
{
    using namespace layout;
    // Copied into members that paint, captions and infoText read.
    macroArea = layout::macroArea;
    infoArea = layout::infoArea;

    header.setBounds (layout::header);

    const std::pair<Card*, R> cards[] { { &svangCard, svang }, { &andningCard, andning },
                                        { &kastCard, kast },   { &rumCard, rum },
                                        { &frostCard, avfrost }, { &slingaCard, slinga },
                                        { &matningCard, matning } };
    for (const auto& [card, bounds] : cards)
        card->setBounds (bounds);
    dial.setBounds (layout::dial);
    guld.setBounds (layout::guld);
    // The about overlay covers the whole panel.
    about.setBounds (getLocalBounds());
}

std::vector<Caption> DravelContent::captions() const
{
    using namespace layout;
    std::vector<Caption> list;
    // The same bars that paint() uses, so each name lands under its bar.
    const auto bars = meterBars (macroArea);
    for (size_t j = 0; j < bars.size(); ++j)
        list.push_back ({ juce::String::fromUTF8 (sections::meter[j]), bars[j].caption, ArmColours::muted, typeSize::small,
                          juce::Justification::centred });
    for (const SectionCard* card : std::initializer_list<const SectionCard*> {
             &svangCard, &andningCard, &rumCard, &kastCard, &frostCard, &slingaCard, &matningCard })
        for (auto& caption : card->captions())
            list.push_back (std::move (caption));
    // Shown only while the loop bus is active; refresh repaints the SLINGA band when this flag
    // flips.
    if (view.loopBusActive)
        list.push_back ({ juce::String::fromUTF8 ("→ SKOLM"), skolmIndicator (slinga), ArmColours::box (5),
                          typeSize::small, juce::Justification::centredRight });
    const auto now = juce::Time::getMillisecondCounter();
    // statusLines is indexed by Place: 0 for loop, 1 for groove.
    if (statusShown (Place::loop, now))
        list.push_back ({ statusLines[0].message, statusLine (slinga), ArmColours::sodium });
    if (statusShown (Place::groove, now))
        list.push_back ({ statusLines[1].message, grooveStatus, ArmColours::sodium });
    return list;
}

bool DravelContent::statusShown (Place place, juce::uint32 now, juce::uint32 slack) const
{
    const auto& s = statusLines[(size_t) place];
    // Unsigned subtraction stays correct when the millisecond counter wraps. A loop message set at
    // 1000 shows at 3900 (2900 < 3000) and not at 4000; an empty message never shows.
    return s.message.isNotEmpty() && now - s.time < (place == Place::loop ? loopStatusMs : grooveStatusMs) + slack;
}

void DravelContent::paint (juce::Graphics& g)
{
    g.fillAll (ArmColours::ground);

    drawPanel (g, macroArea, "MAKRO", {});
    const float weights[] { view.swingWeight, view.motionWeight, view.throwWeight, view.roomWeight, view.loopWeight };
    const auto bars = layout::meterBars (macroArea);
    for (size_t j = 0; j < bars.size(); ++j)
    {
        const auto bar = bars[j].bar.toFloat();
        g.setColour (ArmColours::raised);
        g.fillRoundedRectangle (bar, 3.0f);
        // Lit from the bar's bottom upward by the weight's share of its height.
        const int filled = layout::meterFill (bars[j].bar.getHeight(), weights[j]);
        g.setColour (ArmColours::sodium.withAlpha ((juce::uint8) 0xD9));
        g.fillRoundedRectangle (bar.withTop (bar.getBottom() - (float) filled), 3.0f);
    }

    // Without audio the panel says why it is still, where the how-to would be.
    drawPanel (g, infoArea, noAudio ? "INGET LJUD" : juce::String::fromUTF8 ("SÅ FUNKAR DEN"), {});
    g.setColour (noAudio ? ArmColours::sodium : ArmColours::muted);
    g.setFont (juce::Font (10.5f));
    // At most four lines, at full horizontal scale (1.0), so the text is never squeezed.
    g.drawFittedText (noAudio ? sprak::tr ("Ingen ljudenhet är öppen, så inget hörs eller spelas in. Välj en under Options → Audio/MIDI Settings… uppe till vänster i fönstret.")
                              : sprak::tr ("Lägg DRAVEL på ett spår, eller ladda en mapp nedan. Allt som går in svängs om, andas, kastas och fryses. Kick och sub rörs aldrig."),
                      infoText(), juce::Justification::topLeft, 4, 1.0f);
}

juce::Rectangle<int> DravelContent::infoText() const
{
    // Insets of 12 at each side, 28 at the top under the title and 6 at the bottom: 256 × 46 for
    // the 280 × 80 area.
    return { infoArea.getX() + 12, infoArea.getY() + 28, juce::jmax (infoArea.getWidth() - 24, 0),
             juce::jmax (infoArea.getHeight() - 34, 0) };
}

void DravelContent::paintOverChildren (juce::Graphics& g)
{
    // Captions are painted after the children, so they would land on top of the overlay.
    if (about.isVisible())
        return;
    for (const auto& caption : captions())
        label (g, caption);
}

void DravelContent::onFrame()
{
    // Frames come every 10 to 17 ms; take the first one at least 33 ms after
    // the last step, give or take a few milliseconds of frame jitter.
    constexpr juce::uint32 period = 33, slack = 4;
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned arithmetic: the step is skipped while fewer than 29 ms have passed. With frames 16
    // ms apart, the frame at 16 ms is skipped and the one at 32 ms (32 + 4 ≥ 33) is taken.
    if (now - lastTick + slack < period)
        return;
    lastTick = now;
    tick();
}

void DravelContent::tick()
{
    // The timeline's own period is 66 ms: every other step.
    guldTurn = ! guldTurn;
    if (guldTurn)
        guld.timerTick (juce::Time::getMillisecondCounter());

    bool read = false;
    drv::View fresh;
    // The callback runs only when a read succeeded, so `read` tells a fresh copy from none.
    dravel.readView ([&] (const drv::View& v) {
        fresh = v;
        read = true;
    });
    refresh (read ? &fresh : nullptr);
}

void DravelContent::refresh (const drv::View* fresh)
{
    // Each region repaints only when what it shows has changed, so a panel
    // at rest (transport stopped, nothing loading) costs next to nothing.
    const auto now = juce::Time::getMillisecondCounter();
    if (fresh != nullptr)
    {
        // The previous snapshot, kept to compare the meter weights and the loop bus flag.
        const drv::View before = view;
        view = *fresh;
        // The dial compares against its own copy, so it repaints only when something it draws has
        // changed.
        if (! Dial::looksTheSame (dial.view, view))
        {
            dial.view = view;
            dial.repaint();
        }
        // Set at every fresh step: opacity 0.18 at freeze level 0, rising to 0.78 at 1.
        frostCard.freezeButton.setColour (juce::TextButton::buttonColourId,
                                ArmColours::concrete.withAlpha (0.18f + 0.6f * view.freezeLevel));
        if (! sameMeter (before, view))
            repaint (macroArea);
        matningCard.feedStatus.refresh();
        header.undoButton.setEnabled (dravel.canUndo());

        // The 100 ms of slack keeps repainting just past expiry, while captions() already leaves
        // the message out, so the last repaint clears it.
        if (before.loopBusActive != view.loopBusActive || statusShown (Place::loop, now, 100))
            repaint (layout::slingaBand (layout::slinga).getIntersection (getLocalBounds()));
    }
    // The groove line runs on its own clock and repaints even when no snapshot was read.
    if (statusShown (Place::groove, now, 100))
        repaint (layout::grooveStatus);

    // Marks the ring has lapped leave the strip.
    auto& recorder = dravel.recorder();
    const auto written = recorder.written.load (std::memory_order_acquire);
    auto& marks = dravel.bookmarks();
    // Only marks inside the ring's current span are kept: with capacity 1000 and 2500 written,
    // 1500 to 2500; before the ring has filled, the lower bound is 0, not an unsigned underflow.
    // The count is updated only when keepWithin returns true.
    if (marks.keepWithin (written > recorder.capacity ? written - recorder.capacity : 0, written))
        guld.bookmarkCount = marks.count();

    watchAudio();
    header.showPreset();
}

void DravelContent::watchAudio()
{
    // Plugin builds have a host that runs the audio, so there is nothing to watch.
    if (dravel.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    const auto version = dravel.viewVersion();
    // The first call (lastViewChange still 0) starts the clock at the current version.
    if (version != lastViewVersion || lastViewChange == 0)
    {
        lastViewVersion = version;
        lastViewChange = now;
    }
    // No block ever ran: no device was ever opened, no need to wait.
    const bool silent = version == 0 || now - lastViewChange >= stillAudioMs;
    if (silent != noAudio)
    {
        noAudio = silent;
        // The info area's title and text both depend on noAudio, so it repaints only when that
        // flips.
        repaint (infoArea);
    }
}
