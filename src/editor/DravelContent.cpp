#include "editor/DravelContent.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "lang/Sprak.h"
#include "params/ParamIds.h"
#include "params/Presets.h"

namespace ids = drv::ids;
using sprak::tr;

namespace
{
juce::String u (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

// Host shortcuts (space for play, and so on) keep working while the mouse is
// on the panel: no control here takes the keyboard.
void leaveKeyboardToTheHost (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : c.getChildren())
        leaveKeyboardToTheHost (*child);
}
trb::GuldPalette guldPalette()
{
    using namespace ArmColours;
    return { panel, line, sodium.withAlpha (static_cast<juce::uint8> (0xCC)), cold, concrete, text, muted, sodium };
}
} // namespace

DravelContent::DravelContent (DravelProcessor& p)
    : dravel (p),
      dial (p),
      guld (p.recorder(), guldPalette())
{
    // Cards first, so every control that lies on a card is added above it.
    for (auto* card : std::initializer_list<Card*> { &svangCard, &andningCard, &kastCard, &rumCard, &frostCard, &slingaCard, &matningCard })
        addAndMakeVisible (card);
    buildHeader();
    buildSections();

    // DRAVEL records no notes: WAV only.
    guld.productName = "DRAVEL";
    guld.midiEnabled = false;
    connectBookmarks();

    about.product = "DRAVEL";
    about.line = AboutOverlay::productLine();
    logo.onClick = [this] {
        about.setVisible (true);
        about.toFront (false);
    };

    addChildrenInOrder();
    leaveKeyboardToTheHost (*this);
    // The panel moves the timeline on from its own refresh (see `frames`).
    guld.stopTimer();
}

DravelContent::~DravelContent() = default;

void DravelContent::knob (Knob& k, const char* parameterId, const juce::String& labelText, juce::Colour colour,
                          const juce::String& tooltip)
{
    attachKnob (k, dravel.parameterTree(), parameterId, labelText, colour, tooltip);
    addAndMakeVisible (k);
}

void DravelContent::buildHeader()
{
    auto& tree = dravel.parameterTree();
    buildPresetBox();

    dnaBox.attach (tree, ids::dna);
    dnaBox.setTooltip (tr ("Groove-DNA som slagen svängs om till."));
    customButton.setButtonText (u ("EGEN…"));
    customButton.setTooltip (tr ("Dra in eller välj ett trumloop: DRAVEL plockar ut dess sväng till EGEN."));
    customButton.onClick = [this] { chooseGroove(); };
    grooveMidiButton.onStatus = [this] (const juce::String& status) { showStatus (status, Place::groove); };
    tonartBox.attach (tree, ids::tonart);
    tonartBox.setTooltip (tr ("Tonart för RUM-ackordet."));

    knob (mixKnob, ids::mix, u ("MIX"), ArmColours::text, tr ("Torr/våt."));
    knob (utKnob, ids::ut, u ("UT"), ArmColours::text, tr ("Utnivå. Golvgarantin håller toppen under -0,3 dBFS."));

    randomiseAllButton.setButtonText (u ("SLUMPA ALLT"));
    randomiseAllButton.setColour (juce::TextButton::buttonColourId, ArmColours::sodium.withAlpha ((juce::uint8) 0x4C));
    randomiseAllButton.setTooltip (tr ("Slumpa allt i DRAVEL, inom gränser som låter bra. ÅNGRA tar tillbaka."));
    randomiseAllButton.onClick = [this] { dravel.slumpa ("allt"); };
    undoButton.setButtonText (u ("ÅNGRA"));
    undoButton.setTooltip (tr ("Tillbaka till hur det var före senaste slumpen eller presetet."));
    undoButton.onClick = [this] { dravel.angra(); };
    undoButton.setEnabled (dravel.canUndo());
}

void DravelContent::buildPresetBox()
{
    presetBox.setTextWhenNothingSelected ("PRESET");
    std::string heading;
    const auto& table = drv::presets();
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (table[i].family != heading)
        {
            heading = table[i].family;
            presetBox.addSectionHeading (tr (heading.c_str()));
        }
        presetBox.addItem (u (table[i].name.c_str()), (int) i + 1);
    }
    presetBox.onChange = [this] {
        if (const int id = presetBox.getSelectedId(); id > 0)
            dravel.applyPreset (id - 1);
    };
}

void DravelContent::buildSections()
{
    // The cards built themselves; the panel answers the SKOLM backup (its
    // status line is the panel's) and the folder button (its file chooser).
    slingaCard.skolmButton.onClick = [this] { saveForSkolm(); };
    matningCard.loadFolderButton.onClick = [this] { chooseFeed(); };
}

void DravelContent::addChildrenInOrder()
{
    // The cards are in already; the overlay goes last, on top.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &logo, &presetBox, &dnaBox, &customButton, &grooveMidiButton, &tonartBox, &mixKnob, &utKnob, &randomiseAllButton,
             &undoButton, &dial, &guld })
        addAndMakeVisible (c);
    addChildComponent (about);
}

void DravelContent::saveForSkolm()
{
    const auto file = dravel.saveSkolmBackup();
    showStatus (file.existsAsFile() ? tr ("Sparat till SKOLM") : tr ("Inget att spara än"));
}

void DravelContent::showStatus (const juce::String& message, Place place)
{
    // A message may carry a file's name: cut to its line with an ellipsis.
    const auto line = place == Place::loop ? layout::statusLine (layout::slinga) : layout::grooveStatus;
    auto& s = statusLines[(size_t) place];
    s.message = fitWithEllipsis (message, labelFont (typeSize::small), (float) line.getWidth());
    s.time = juce::Time::getMillisecondCounter();
    repaint (line);
}

void DravelContent::loadGrooveFile (const juce::File& file)
{
    // The reason goes beside "EGEN…", with the file's name.
    dravel.loadGroove (file, [self = juce::Component::SafePointer<DravelContent> (this),
                              name = file.getFileName()] (const juce::String& failure) {
        if (self != nullptr && failure.isNotEmpty())
            self->showStatus (tr (failure) + ": " + name, Place::groove);
    });
}

void DravelContent::connectBookmarks()
{
    auto& marks = dravel.bookmarks();
    guld.onBookmark = [this, &marks] {
        auto& recorder = dravel.recorder();
        if (recorder.capacity == 0)
        {
            guld.flash (tr ("Inget spelas in än"));
            return;
        }
        marks.add (recorder.written.load (std::memory_order_acquire));
        guld.bookmarkCount = marks.count();
        guld.flash (tr ("Bokmärke satt"));
    };
    guld.bookmarkAt = [&marks] (int i) { return marks.at (i); };
    guld.bookmarkCount = marks.count();
}

void DravelContent::chooseGroove()
{
    chooser = std::make_unique<juce::FileChooser> (tr ("Välj ett trumloop"),
                                                   juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                   "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.mid;*.midi");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self = juce::Component::SafePointer<DravelContent> (this)] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              if (self != nullptr && file.existsAsFile())
                                  self->loadGrooveFile (file);
                          });
}

void DravelContent::chooseFeed()
{
    chooser = std::make_unique<juce::FileChooser> (tr ("Välj en mapp med ljud"),
                                                   juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                   "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [self = juce::Component::SafePointer<DravelContent> (this)] (const juce::FileChooser& fc) {
                              juce::StringArray paths;
                              for (const auto& f : fc.getResults())
                                  paths.add (f.getFullPathName());
                              if (self != nullptr && ! paths.isEmpty())
                                  self->dravel.loadFeed (paths);
                          });
}
