// DravelContent's layout, what it paints itself, and its 33 ms refresh.

#include "editor/DravelContent.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "lang/Sprak.h"

namespace
{
const char* const meterNames[] { "SVÄNG", "ANDNING", "KAST", "RUM", "SLINGA" };
constexpr juce::uint32 statusMilliseconds = 3000;

bool sameMeter (const drv::View& a, const drv::View& b)
{
    return a.swingWeight == b.swingWeight && a.motionWeight == b.motionWeight && a.throwWeight == b.throwWeight
        && a.roomWeight == b.roomWeight && a.loopWeight == b.loopWeight;
}
} // namespace

void DravelContent::resized()
{
    using namespace layout;
    macroArea = layout::macroArea;
    infoArea = layout::infoArea;
    feedArea = layout::feedArea;

    logo.setBounds (layout::logo);
    presetBox.setBounds (layout::presetBox);
    dnaBox.setBounds (layout::dnaBox);
    customButton.setBounds (layout::customButton);
    grooveMidiButton.setBounds (layout::grooveMidi);
    tonartBox.setBounds (layout::tonartBox);
    mixKnob.setBounds (layout::mixKnob);
    utKnob.setBounds (layout::utKnob);
    randomiseAllButton.setBounds (layout::randomiseAll);
    undoButton.setBounds (layout::undo);

    const std::pair<Card*, R> cards[] { { &svangCard, svang }, { &andningCard, andning },
                                        { &kastCard, kast },   { &rumCard, rum },
                                        { &avfrostCard, avfrost }, { &slingaCard, slinga },
                                        { &matningCard, matning } };
    for (const auto& [card, bounds] : cards)
        card->setBounds (bounds);

    const auto placeRow = [] (R card, std::initializer_list<Knob*> knobs, bool timeBox) {
        const auto slots = knobRow (card, (int) knobs.size(), timeBox);
        size_t j = 0;
        for (auto* k : knobs)
            k->setBounds (slots[j++]);
    };
    placeRow (svang, { &svangKnob, &mangdKnob, &stokaKnob, &kanslighetKnob }, false);
    placeRow (andning, { &bandKnob, &tonhojdKnob, &tidKnob, &filterKnob }, false);
    placeRow (kast, { &kastKnob, &aterkopplingKnob, &kastmorkerKnob }, true);
    placeRow (rum, { &rumKnob, &storlekKnob, &rummorkerKnob }, false);

    frasBox.setBounds (bottomBox (andning));
    ackordBox.setBounds (bottomBox (rum));
    kasttidBox.setBounds (kastTidBox (kast));
    for (int i = 0; i < 5; ++i)
        throwBoxes[(size_t) i].setBounds (throwBox (kast, i));
    throwNowButton.setBounds (throwNow (kast));
    freezeButton.setBounds (layout::freezeButton (avfrost));
    frostlangdBox.setBounds (frostLengthBox (avfrost));
    isbildningKnob.setBounds (icingKnob (avfrost));
    slingaKnob.setBounds (loopKnob (slinga));
    slingakanalKnob.setBounds (loopChannelKnob (slinga));
    skolmButton.setBounds (layout::skolmButton (slinga));

    const std::pair<DiceButton*, R> dice[] { { &svangDice, svang }, { &andningDice, andning },
                                             { &kastDice, kast },   { &rumDice, rum },
                                             { &frostDice, avfrost }, { &matningDice, matning } };
    for (const auto& [die, card] : dice)
        die->setBounds (layout::dice (card));

    dial.setBounds (layout::dial);
    loadFolderButton.setBounds (layout::loadFolder);
    clearButton.setBounds (layout::clearFeed);
    nextButton.setBounds (layout::next);
    feedStatus.setBounds (feedArea);
    byteTag.setBounds (layout::byteTag);
    byteBox.setBounds (layout::byteBox);
    overgangTag.setBounds (layout::overgangTag);
    overgangBox.setBounds (layout::overgangBox);
    matningKnob.setBounds (layout::matningKnob);
    variationKnob.setBounds (layout::variationKnob);
    guld.setBounds (layout::guld);
    about.setBounds (getLocalBounds());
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
        const int filled = layout::meterFill (bars[j].bar.getHeight(), weights[j]);
        g.setColour (ArmColours::sodium.withAlpha ((juce::uint8) 0xD9));
        g.fillRoundedRectangle (bar.withTop (bar.getBottom() - (float) filled), 3.0f);
        label (g, bars[j].caption, juce::String::fromUTF8 (meterNames[j]), ArmColours::muted, 8.5f,
               juce::Justification::centred);
    }

    if (juce::Time::getMillisecondCounter() - statusTime < statusMilliseconds)
        label (g, layout::statusLine (layout::slinga), statusMessage, ArmColours::sodium, 9.5f,
               juce::Justification::centredLeft);

    drawPanel (g, infoArea, juce::String::fromUTF8 ("SÅ FUNKAR DEN"), {});
    g.setColour (ArmColours::muted);
    g.setFont (juce::Font (10.5f));
    g.drawFittedText (sprak::tr ("Lägg DRAVEL på ett spår, eller ladda en mapp nedan. Allt som går in svängs om, andas, kastas och fryses. Kick och sub rörs aldrig."),
                      { infoArea.getX() + 12, infoArea.getY() + 28, juce::jmax (infoArea.getWidth() - 24, 0),
                        juce::jmax (infoArea.getHeight() - 34, 0) },
                      juce::Justification::topLeft, 4, 0.0f);
}

void DravelContent::paintOverChildren (juce::Graphics& g)
{
    if (about.isVisible())
        return;
    using namespace layout;
    const auto muted = ArmColours::muted;
    const auto left = juce::Justification::centredLeft;
    label (g, bottomBoxCaption (andning), "FRAS", muted, 9.5f, left);
    label (g, bottomBoxCaption (rum), "ACKORD", muted, 9.5f, left);
    label (g, kastTidCaption (kast), "TID", muted, 9.5f, left);
    if (view.loopBusActive)
        label (g, skolmIndicator (slinga), juce::String::fromUTF8 ("→ SKOLM"), ArmColours::box (5), 9.0f,
               juce::Justification::centredRight);
}

void DravelContent::onFrame()
{
    // Frames come every 10 to 17 ms; take the first one at least 33 ms after
    // the last step, give or take a few milliseconds of frame jitter.
    constexpr juce::uint32 period = 33, slack = 4;
    const auto now = juce::Time::getMillisecondCounter();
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
    if (fresh != nullptr)
    {
        const drv::View before = view;
        view = *fresh;
        if (! Dial::looksTheSame (dial.view, view))
        {
            dial.view = view;
            dial.repaint();
        }
        freezeButton.setColour (juce::TextButton::buttonColourId,
                                ArmColours::concrete.withAlpha (0.18f + 0.6f * view.freezeLevel));
        if (! sameMeter (before, view))
            repaint (macroArea);
        feedStatus.refresh();
        undoButton.setEnabled (dravel.canUndo());

        const bool statusShown = juce::Time::getMillisecondCounter() - statusTime < statusMilliseconds + 100;
        if (before.loopBusActive != view.loopBusActive || statusShown)
            repaint (layout::slingaBand (layout::slinga).getIntersection (getLocalBounds()));
    }

    const int preset = dravel.presetIndex();
    if (preset >= 0 && presetBox.getSelectedId() != preset + 1)
        presetBox.setSelectedId (preset + 1, juce::dontSendNotification);
}
