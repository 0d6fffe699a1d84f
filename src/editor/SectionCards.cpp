/*
 * Builds the effect section cards. SectionCard turns a list of knob specs, an optional choice box
 * and an optional section dice into attached child components, and the cards namespace and the
 * derived cards supply each section's parameters, colours and extra controls. Every knob goes
 * through attachKnob, which binds it to its parameter and makes double-click return it to the
 * default, and each dice calls the processor's slumpa with its section id. KastCard adds to the
 * base layout, while FrostCard, SlingaCard and MatningCard replace it; MatningCard works from
 * panel-wide rectangles. FrostCard keeps a held freeze in step with its parameter and releases it
 * when destroyed.
 */
#include "editor/SectionCards.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ContentLayout.h"
#include "params/ParamChanges.h"
#include "lang/Sprak.h"

namespace ids = drv::ids;
using sprak::tr;

void attachKnob (Knob& k, juce::AudioProcessorValueTreeState& tree, const char* parameterId, const juce::String& label,
                 juce::Colour colour, const juce::String& tooltip)
{
    // The previous attachment is destroyed before the new one binds the same slider, so a knob can
    // be reattached without two attachments driving it.
    k.attachment.reset();
    k.labelText = label;
    k.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, k.slider);
    // Double-click returns the knob to the parameter's default, converted from its normalised 0…1
    // value into the slider's range; an id the tree does not know leaves double-click unset.
    if (auto* parameter = tree.getParameter (parameterId))
        k.slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    // Repaints so the new label shows.
    k.repaint();
    k.slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    k.slider.setTooltip (tooltip);
}

void rollsSection (DiceButton& die, DravelProcessor& p, const drv::ParamSection& section, juce::Colour accent)
{
    die.accent = accent;
    // The processor is captured by reference and must outlive the die; the section id is copied
    // into a juce::String.
    die.onClick = [&p, group = juce::String (section.id)] { p.slumpa (group); };
}

SectionCard::SectionCard (DravelProcessor& p, const drv::ParamSection& section, juce::Colour accent,
                          const char* diceTooltip, std::initializer_list<KnobSpec> specs, CardBox b)
    : Card (juce::String::fromUTF8 (section.name)), dice (diceTooltip != nullptr ? tr (diceTooltip) : juce::String())
{
    auto& tree = p.parameterTree();
    for (const auto& spec : specs)
    {
        // Knobs sit behind unique_ptr so each keeps its address as the vector grows, since the
        // card holds its children by pointer.
        auto& k = *knobs.emplace_back (std::make_unique<Knob>());
        attachKnob (k, tree, spec.id, juce::String::fromUTF8 (spec.label), spec.colour, sprak::tr (spec.tooltip));
        addAndMakeVisible (k);
    }
    // A box exists only when the spec gives a parameter id; its caption may still be null, as in
    // FrostCard.
    if (b.id != nullptr)
    {
        hasBox = true;
        boxCaption = b.caption;
        box.attach (tree, b.id);
        box.setTooltip (sprak::tr (b.tooltip));
        addAndMakeVisible (box);
    }
    // A null dice tooltip means no dice at all, as in SlingaCard; the dice is then neither shown
    // nor placed.
    if (diceTooltip == nullptr)
        return;
    hasDice = true;
    rollsSection (dice, p, section, accent);
    addAndMakeVisible (dice);
}

void SectionCard::resized()
{
    const auto area = getLocalBounds();
    // knobRow is asked for one slot per knob, leaving room for KastCard's time box when the flag
    // is set, and the slots are read by the same index.
    const auto slots = layout::knobRow (area, (int) knobs.size(), roomForTimeBox);
    for (size_t j = 0; j < knobs.size(); ++j)
        knobs[j]->setBounds (slots[j]);
    if (hasBox)
        box.setBounds (layout::bottomBox (area));
    if (hasDice)
        dice.setBounds (layout::dice (area));
}

namespace cards
{
// Each factory returns a braced value, so the card, a non-copyable component, is built directly in
// the caller's object.
SectionCard svang (DravelProcessor& p)
{
    using ArmColours::sodium;
    return { p, drv::section::svang, sodium, "Slumpa svängen",
             {
                 { ids::svang, "SVÄNG", sodium, "Hur mycket av DNA:ts mikrotiming. 120 = lite förbi." },
                 { ids::mangd, "MÄNGD", sodium, "Hur hårt slagen dras mot den nya svängen." },
                 { ids::stoka, "STÖKA", sodium, "Lägger till spökslag på tomma 16-delar och tar ibland bort svaga." },
                 { ids::kanslighet, "KÄNSLIGHET", ArmColours::muted, "Hur lätt ett slag räknas som slag." },
             } };
}

SectionCard andning (DravelProcessor& p)
{
    using ArmColours::concrete;
    // The box spec lists the parameter id, then the tooltip, then the caption; FRAS becomes the
    // box's caption through captions().
    return { p, drv::section::andning, concrete, "Slumpa andningen",
             {
                 { ids::band, "BAND", concrete, "Bandets wow och flutter." },
                 { ids::tonhojd, "TONHÖJD", concrete, "Långsam tonhöjdsdrift, upp till ±15 cent." },
                 { ids::tid, "TID", concrete, "Slagen rör sig ±4 ms men landar alltid på ettan." },
                 { ids::filter, "FILTER", concrete, "Filtret andas i takt med fraserna." },
             },
             { ids::fras, "Hur långa fraser filtret andas över.", "FRAS" } };
}

SectionCard rum (DravelProcessor& p)
{
    using ArmColours::sodium;
    return { p, drv::section::rum, sodium, "Slumpa rummet",
             {
                 { ids::rum, "RUM", sodium, "Hur mycket som går in i rummet." },
                 { ids::storlek, "STORLEK", sodium, "Rummets storlek och svans." },
                 { ids::rummorker, "MÖRKER", sodium, "Dämpning av diskanten i svansen." },
             },
             { ids::ackord, "Rummets kamfilter stäms till ett ackord, så svansen blir en ton (dub techno).", "ACKORD" } };
}

} // namespace cards

KastCard::KastCard (DravelProcessor& p)
    : SectionCard (p, drv::section::kast, ArmColours::cold, "Slumpa kasten",
                   {
                       { ids::kast, "KAST", ArmColours::cold, "Hur ofta. Oftast på sista slaget i en fras, som vid ett mixerbord." },
                       { ids::aterkoppling, "EKO", ArmColours::cold, "Hur länge ekot lever. Kan självsvänga försiktigt men begränsas alltid." },
                       { ids::kastmorker, "MÖRKER", ArmColours::cold, "Filtrering i återkopplingen." },
                   })
{
    // Set before any layout runs, so the base resized leaves room in the knob row for the time
    // box.
    roomForTimeBox = true;
    auto& tree = p.parameterTree();
    // The dotted eighth as musicians write it, so it fits the box in both languages.
    timeBox.attach (tree, ids::kasttid, { { "1/8 PUNKT", "1/8." } });
    timeBox.setTooltip (tr ("Delay-tid i takt. 1/8. är en punkterad åttondel."));
    addAndMakeVisible (timeBox);

    // The throw boxes in box order, each bound to its switch.
    const char* const names[] { "KLICK", "TICK", "RÖST", "TON", "BRUS" };
    // The five toggles follow ids::kastBox order; a toggle whose parameter is missing still shows
    // and toggles but moves no parameter.
    for (int i = 0; i < 5; ++i)
    {
        auto& toggle = throwBoxes[(size_t) i];
        toggle.setButtonText (tr (names[i]));
        toggle.setClickingTogglesState (true);
        if (auto* parameter = tree.getParameter (ids::kastBox[i]))
            toggle.attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, toggle, nullptr);
        // The on colour comes from boxColour by box index, so each toggle wears its box's colour.
        toggle.setColour (juce::TextButton::buttonOnColourId, boxColour (i));
        // The tooltip is joined from three translated pieces around the box name.
        toggle.setTooltip (tr ("Får ") + tr (names[i]) + tr ("-ljud kastas iväg?"));
        addAndMakeVisible (toggle);
    }
    throwNowButton.setButtonText (juce::String::fromUTF8 ("KASTA"));
    throwNowButton.setColour (juce::TextButton::buttonColourId, ArmColours::cold.withAlpha ((juce::uint8) 0x59));
    throwNowButton.setTooltip (tr ("Nästa slag kastas, oavsett låda."));
    throwNowButton.onClick = [&p] { p.throwNow(); };
    addAndMakeVisible (throwNowButton);
}

std::vector<Caption> SectionCard::captions() const
{
    if (boxCaption == nullptr)
        return {};
    // The caption rectangle is computed from getBounds, the card's place in its parent, not from
    // its local bounds, so it is in the parent's space.
    return { { juce::String::fromUTF8 (boxCaption), layout::bottomBoxCaption (getBounds()), ArmColours::muted } };
}

std::vector<Caption> KastCard::captions() const
{
    auto list = SectionCard::captions();
    // TID is appended after whatever the base returns.
    list.push_back ({ "TID", layout::kastTidCaption (getBounds()), ArmColours::muted });
    return list;
}

void KastCard::resized()
{
    // The base places the knobs, with the time-box room, and the dice; the time box, the throw
    // boxes and the throw-now button are placed around them.
    SectionCard::resized();
    const auto area = getLocalBounds();
    timeBox.setBounds (layout::kastTidBox (area));
    for (int i = 0; i < 5; ++i)
        throwBoxes[(size_t) i].setBounds (layout::throwBox (area, i));
    throwNowButton.setBounds (layout::throwNow (area));
}

FrostCard::FrostCard (DravelProcessor& p)
    : SectionCard (p, drv::section::frost, ArmColours::concrete, "Slumpa frysningen",
                   { { ids::isbildning, "ISBILDNING", ArmColours::concrete,
                       "Korta automatiska frysningar inför fraser, som mikroredigeringar." } },
                   { ids::frostlangd, "Hur lång bit som fryses." }),
      dravel (p)
{
    freezeButton.setButtonText (juce::String::fromUTF8 ("AVFROST"));
    freezeButton.setColour (juce::TextButton::buttonColourId, ArmColours::concrete.withAlpha ((juce::uint8) 0x2E));
    freezeButton.setTooltip (tr ("Håll in: fryser senaste biten exakt på rutnätet. Släpp: den smälter tillbaka med fallande tonhöjd."));
    // onStateChange also fires for hover and release, so hold filters out everything but real
    // press and release changes.
    freezeButton.onStateChange = [this] { hold(); };
    addAndMakeVisible (freezeButton);
}

FrostCard::~FrostCard()
{
    // A panel closed or rebuilt under a held "AVFROST" would leave the sound
    // frozen with nothing on screen to melt it: release it on the way out.
    if (held)
        if (auto* parameter = dravel.parameterTree().getParameter (ids::avfrost))
            drv::ParamChanges::setByGesture (*parameter, 0.0f);
}

void FrostCard::hold()
{
    // Only entering and leaving "down" change the parameter; hovering sends nothing.
    const bool down = freezeButton.getState() == juce::Button::buttonDown;
    // held records the value last sent, so each press sends 1 only once and each release sends 0
    // only once.
    if (down == held)
        return;
    held = down;
    if (auto* parameter = dravel.parameterTree().getParameter (ids::avfrost))
        drv::ParamChanges::setByGesture (*parameter, down ? 1.0f : 0.0f);
}

void FrostCard::resized()
{
    const auto area = getLocalBounds();
    freezeButton.setBounds (layout::freezeButton (area));
    box.setBounds (layout::frostLengthBox (area));
    // Replaces the base layout entirely; the card has exactly one knob, which is placed together
    // with the box by the frost rectangles.
    knobs[0]->setBounds (layout::icingKnob (area));
    dice.setBounds (layout::dice (area));
}

// Passing no dice tooltip gives this card no dice.
SlingaCard::SlingaCard (DravelProcessor& p)
    : SectionCard (p, drv::section::slinga, ArmColours::box (5), nullptr,
                   {
                       { ids::slinga, "SLINGA", ArmColours::box (5), "Hur mycket som skickas till SKOLM (spöken)." },
                       { ids::slingakanal, "KANAL", ArmColours::box (5), "Kanal 1–4. Välj samma i SKOLM." },
                   })
{
    skolmButton.setButtonText (juce::String::fromUTF8 ("SPARA TILL SKOLM"));
    skolmButton.setTooltip (tr ("Reserv: sparar de senaste 2 minuterna så SKOLM kan hämta dem med HÄMTA DRAVEL."));
    addAndMakeVisible (skolmButton);
}

void SlingaCard::resized()
{
    const auto area = getLocalBounds();
    // Both knobs are placed by their own rectangles instead of the base knob row.
    knobs[0]->setBounds (layout::loopKnob (area));
    knobs[1]->setBounds (layout::loopChannelKnob (area));
    skolmButton.setBounds (layout::skolmButton (area));
}

MatningCard::MatningCard (DravelProcessor& p)
    : SectionCard (p, drv::section::matning, ArmColours::box (5), "Slumpa mixen: bytestakt, övergång och variation",
                   {
                       { ids::matning, "MATNING", ArmColours::box (5),
                         "Hur mycket av mappens ljud som går in i DRAVEL. 0 = bara spåret DRAVEL ligger på." },
                       { ids::variation, "VARIATION", ArmColours::box (5),
                         "Låg = nästa ljud liknar det som spelas. Hög = större kliv." },
                   }),
      feedStatus (p),
      byteTag (juce::String::fromUTF8 ("BYTE")),
      overgangTag (juce::String::fromUTF8 ("ÖVERGÅNG"))
{
    loadFolderButton.setButtonText (juce::String::fromUTF8 ("LADDA MAPP…"));
    loadFolderButton.setTooltip (tr ("Välj en mapp (eller filer). DRAVEL spelar ljuden själv i takt och mixar mellan dem som en DJ. Du kan också dra in en mapp i fönstret."));
    clearButton.setButtonText (juce::String::fromUTF8 ("RENSA"));
    // Clear and next call the processor directly, with no parameter in between.
    clearButton.onClick = [&p] { p.clearFeed(); };
    nextButton.setButtonText (juce::String::fromUTF8 ("NÄSTA"));
    nextButton.setTooltip (tr ("Börja mixa över till nästa ljud nu (vid nästa takt)."));
    nextButton.onClick = [&p] { p.requestNext(); };

    auto& tree = p.parameterTree();
    byteBox.attach (tree, ids::byte);
    byteBox.setTooltip (tr ("Hur ofta mixen byter ljud."));
    overgangBox.attach (tree, ids::overgang);
    overgangBox.setTooltip (tr ("Hur lång övertoningen är. Basen byts rent i mitten, diskanten tonas över."));
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &loadFolderButton, &clearButton, &nextButton, &feedStatus, &byteTag, &byteBox, &overgangTag, &overgangBox })
        addAndMakeVisible (c);
}

void MatningCard::resized()
{
    // The feed's controls are laid out in the panel's space: moved into the card's.
    const auto at = [origin = getPosition()] (juce::Rectangle<int> r) { return r - origin; };
    knobs[0]->setBounds (at (layout::matningKnob));
    knobs[1]->setBounds (at (layout::variationKnob));
    loadFolderButton.setBounds (at (layout::loadFolder));
    clearButton.setBounds (at (layout::clearFeed));
    nextButton.setBounds (at (layout::next));
    feedStatus.setBounds (at (layout::feedArea));
    byteTag.setBounds (at (layout::byteTag));
    byteBox.setBounds (at (layout::byteBox));
    overgangTag.setBounds (at (layout::overgangTag));
    overgangBox.setBounds (at (layout::overgangBox));
    // The dice alone uses the card's local layout, as in the other cards.
    dice.setBounds (layout::dice (getLocalBounds()));
}
