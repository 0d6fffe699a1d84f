#include "editor/DravelContent.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "lang/Sprak.h"

using sprak::tr;

namespace
{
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
    answerControls();

    // DRAVEL records no notes: WAV only.
    guld.productName = "DRAVEL";
    guld.midiEnabled = false;
    connectBookmarks();

    about.product = "DRAVEL";
    about.line = AboutOverlay::productLine();

    addChildrenInOrder();
    leaveKeyboardToTheHost (*this);
    // The panel moves the timeline on from its own refresh (see `frames`).
    guld.stopTimer();
}

DravelContent::~DravelContent() = default;

void DravelContent::answerControls()
{
    // The header and the cards built themselves; the panel answers what
    // reaches beyond them: the about overlay, its file choosers and its
    // status lines.
    header.logo.onClick = [this] {
        about.setVisible (true);
        about.toFront (false);
    };
    header.customButton.onClick = [this] { chooseGroove(); };
    header.grooveMidiButton.onStatus = [this] (const juce::String& status) { showStatus (status, Place::groove); };
    slingaCard.skolmButton.onClick = [this] { saveForSkolm(); };
    matningCard.loadFolderButton.onClick = [this] { chooseFeed(); };
}

void DravelContent::addChildrenInOrder()
{
    // The cards are in already; the overlay goes last, on top.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &header, &dial, &guld })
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
