/*
 * Builds and places the header strip's controls. Boxes and knobs are bound to parameters through
 * attach and attachKnob, the randomise and undo buttons call straight into the processor, and the
 * preset menu is filled from the drv::presets table. resized maps the panel-wide layout into the
 * strip's own coordinates. showPreset can be called repeatedly: it keeps the preset box's
 * selection, or its marked name, in step with whether the sound still matches the last preset, and
 * remembers what it showed so the text is rewritten only when needed.
 */
#include "editor/HeaderBar.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ContentLayout.h"
#include "editor/SectionCards.h"
#include "lang/Sprak.h"
#include "params/ParamIds.h"
#include "params/Presets.h"

namespace ids = drv::ids;
using sprak::tr;

namespace
{
// Decodes non-ASCII literals, such as the Å in ÅNGRA, as UTF-8 instead of through juce::String's
// default char conversion.
juce::String u (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}
} // namespace

HeaderBar::HeaderBar (DravelProcessor& p) : grooveMidiButton (p), dravel (p)
{
    auto& tree = p.parameterTree();
    buildPresetBox();

    dnaBox.attach (tree, ids::dna);
    dnaBox.setTooltip (tr ("Groove-DNA som slagen svängs om till."));
    customButton.setButtonText (u ("EGEN…"));
    customButton.setTooltip (tr ("Dra in eller välj ett trumloop: DRAVEL plockar ut dess sväng till EGEN."));
    tonartBox.attach (tree, ids::tonart);
    tonartBox.setTooltip (tr ("Tonart för RUM-ackordet."));

    attachKnob (mixKnob, tree, ids::mix, u ("MIX"), ArmColours::text, tr ("Torr/våt."));
    attachKnob (utKnob, tree, ids::ut, u ("UT"), ArmColours::text,
                tr ("Utnivå. Golvgarantin håller toppen under -0,3 dBFS."));

    randomiseAllButton.setButtonText (u ("SLUMPA ALLT"));
    randomiseAllButton.setColour (juce::TextButton::buttonColourId, ArmColours::sodium.withAlpha ((juce::uint8) 0x4C));
    randomiseAllButton.setTooltip (tr ("Slumpa allt i DRAVEL, inom gränser som låter bra. ÅNGRA tar tillbaka."));
    randomiseAllButton.onClick = [this] { dravel.slumpa ("allt"); };
    undoButton.setButtonText (u ("ÅNGRA"));
    undoButton.setTooltip (tr ("Tillbaka till hur det var före senaste slumpen eller presetet."));
    undoButton.onClick = [this] { dravel.angra(); };
    undoButton.setEnabled (dravel.canUndo());

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &logo, &presetBox, &dnaBox, &customButton, &grooveMidiButton, &tonartBox, &mixKnob, &utKnob,
             &randomiseAllButton, &undoButton })
        addAndMakeVisible (c);
    // Between its controls the strip is only the panel showing through.
    setInterceptsMouseClicks (false, true);
}

void HeaderBar::buildPresetBox()
{
    presetBox.setTextWhenNothingSelected ("PRESET");
    std::string heading;
    const auto& table = drv::presets();
    for (size_t i = 0; i < table.size(); ++i)
    {
        // A heading is added whenever the family differs from the one before it, so a family's
        // presets must sit together in the table to share one heading.
        if (table[i].family != heading)
        {
            heading = table[i].family;
            presetBox.addSectionHeading (tr (heading.c_str()));
        }
        // Item ids are the table index plus 1, because a ComboBox id of 0 means nothing is
        // selected.
        presetBox.addItem (u (table[i].name.c_str()), (int) i + 1);
    }
    presetBox.onChange = [this] {
        // An id of 0, as after showPreset writes a marked name, applies nothing.
        if (const int id = presetBox.getSelectedId(); id > 0)
            dravel.applyPreset (id - 1);
    };
}

void HeaderBar::resized()
{
    // The layout is the panel's; the strip's origin is subtracted.
    const auto origin = getPosition();
    const std::pair<juce::Component*, layout::R> places[] {
        { &logo, layout::logo },           { &presetBox, layout::presetBox },
        { &dnaBox, layout::dnaBox },       { &customButton, layout::customButton },
        { &grooveMidiButton, layout::grooveMidi }, { &tonartBox, layout::tonartBox },
        { &mixKnob, layout::mixKnob },     { &utKnob, layout::utKnob },
        { &randomiseAllButton, layout::randomiseAll }, { &undoButton, layout::undo },
    };
    for (const auto& [c, bounds] : places)
        c->setBounds (bounds - origin);
}

void HeaderBar::showPreset()
{
    // An undo back to the preset clears the mark by itself.
    const int preset = dravel.presetIndex();
    // A negative index means no preset is being tracked, and the box is left as it is.
    if (preset < 0)
        return;
    const bool changed = ! dravel.soundIsPreset (preset);
    if (! changed && presetBox.getSelectedId() != preset + 1)
        presetBox.setSelectedId (preset + 1, juce::dontSendNotification);
    // setText with text that matches no item leaves the selected id at 0, so once the mark is
    // shown for this preset it is not written again. A different preset, or a box that has a
    // selection again, gets it written anew. Example: preset 2 is applied and a knob moves, so the
    // box shows the name with the mark and id 0; later calls in that state change nothing.
    if (changed && (! presetChanged || preset != shownPreset || presetBox.getSelectedId() != 0))
        presetBox.setText (changedPresetName (presetBox.getItemText (preset)), juce::dontSendNotification);
    shownPreset = preset;
    presetChanged = changed;
}

juce::String HeaderBar::changedPresetName (const juce::String& name)
{
    return name + " *";
}
