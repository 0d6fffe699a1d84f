#pragma once
// DravelContent: the main panel that fills the editor's 900 × 680 design space,
// every control of the product in the header strip and seven titled cards
// around the macro dial.
//
// It keeps nothing that must survive a rebuild (a language switch builds a new
// one): every value it shows comes from the parameters, through the
// framework's attachments, or from the processor, which it polls every 33 ms
// for the engine's snapshot, the undo history and the current preset.
// Message thread only.

#include "dsp/View.h"
#include "editor/AboutOverlay.h"
#include "editor/ContentLayout.h"
#include "editor/Dial.h"
#include "editor/HeaderBar.h"
#include "editor/SectionCards.h"
#include "editor/Widgets.h"
#include "timeline/GuldTimeline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class DravelProcessor;

class DravelContent : public juce::Component
{
public:
    explicit DravelContent (DravelProcessor& processor);
    ~DravelContent() override;

    void chooseGroove();
    void chooseFeed();
    // A drum loop for "EGEN" (chosen or dropped); a failure shows its reason.
    void loadGrooveFile (const juce::File& file);

    // A short message for a few seconds (already translated), beside what
    // caused it: the SLINGA card's status line, or the groove line beside
    // "EGEN…".
    enum class Place
    {
        loop,
        groove
    };
    void showStatus (const juce::String& message, Place place = Place::loop);
    const juce::String& getStatus (Place place = Place::loop) const { return statusLines[(size_t) place].message; }

    // Every caption the panel paints over or beside its children, with its
    // box: what paint() draws, and what the check that every text fits reads.
    std::vector<Caption> captions() const;
    // True while the standalone application has no audio device running.
    bool showsNoAudio() const { return noAudio; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // One refresh: `fresh` is the snapshot just read, or null when every read
    // attempt met the audio thread writing. The preset box follows either way.
    void refresh (const drv::View* fresh);
    // One 33 ms step: reads the snapshot and refreshes; every other step also
    // moves the GULD timeline on. Runs on the display's frame clock while the
    // panel is on screen; the screenshot tool calls it for a panel that is not.
    void tick();

    // For tests and the screenshot tool.
    Dial& getDial() { return dial; }
    juce::ComboBox& getPresetBox() { return header.presetBox; }
    juce::TextButton& getUndoButton() { return header.undoButton; }
    FreezeButton& getFreezeButton() { return frostCard.freezeButton; }
    AboutOverlay& getAbout() { return about; }
    trb::GuldTimeline& getGuld() { return guld; }

private:
    void onFrame();
    void answerControls();
    void addChildrenInOrder();
    void saveForSkolm();
    void connectBookmarks();
    void watchAudio();
    juce::Rectangle<int> infoText() const;
    bool statusShown (Place place, juce::uint32 now, juce::uint32 slack = 0) const;

    DravelProcessor& dravel;
    drv::View view {};
    HeaderBar header { dravel };
    // The cards that own their controls.
    SectionCard svangCard = cards::svang (dravel), andningCard = cards::andning (dravel), rumCard = cards::rum (dravel);
    KastCard kastCard { dravel };
    FrostCard frostCard { dravel };
    SlingaCard slingaCard { dravel };
    MatningCard matningCard { dravel };
    Dial dial;
    // The GULD timeline along the bottom of the panel.
    trb::GuldTimeline guld;
    AboutOverlay about;
    juce::Rectangle<int> macroArea, infoArea;
    struct Status
    {
        juce::String message;
        juce::uint32 time = 0;
    };
    std::array<Status, 2> statusLines;
    // The standalone application's audio: the snapshot's version moves with
    // every block, so a version that stands still means no device runs.
    juce::uint32 lastViewVersion = 0, lastViewChange = 0;
    bool noAudio = false;
    std::unique_ptr<juce::FileChooser> chooser;

    // The refresh rides the display's frame ticks, which the framework wakes
    // the message thread for anyway, thinned to one every 33 ms: a timer of
    // its own (and the timeline's) would add 45 wake-ups a second, a third of
    // what an editor at rest costs. Last member: it goes first.
    juce::uint32 lastTick = 0;
    bool guldTurn = false;
    juce::VBlankAttachment frames { this, [this] { onFrame(); } };
};
