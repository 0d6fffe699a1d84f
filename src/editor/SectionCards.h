#pragma once
// The panel's cards, each built from a section of the parameter table: the
// card's title and the group its die rolls come from the section, and the
// card owns the controls that lie on it and places them relative to itself,
// so adding a knob is one line in the card's list.

#include "editor/FeedStatus.h"
#include "editor/Widgets.h"
#include "params/ParamIds.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

class DravelProcessor;

// One knob on a card: the parameter it moves, its caption (Swedish, UTF-8;
// translated when drawn), its value arc's colour and its tooltip (Swedish;
// translated when built).
struct KnobSpec
{
    const char* id;
    const char* label;
    juce::Colour colour;
    const char* tooltip;
};

// Attaches `k` to its parameter, reset to the parameter's default on
// double-click; `label` and `tooltip` are already what the user reads.
void attachKnob (Knob& k, juce::AudioProcessorValueTreeState& tree, const char* parameterId, const juce::String& label,
                 juce::Colour colour, const juce::String& tooltip);

// Makes `die` roll the group `section` names, drawn in `accent`.
void rollsSection (DiceButton& die, DravelProcessor& processor, const drv::ParamSection& section, juce::Colour accent);

// The choice box at the bottom of a card; a null id leaves the card without one.
struct CardBox
{
    const char* id = nullptr;
    const char* tooltip = nullptr; // Swedish; translated when built
    const char* caption = nullptr; // its name to its left (Swedish, UTF-8)
};

// A card with a row of knobs across its top, a die in its corner and,
// optionally, a choice box at its bottom.
class SectionCard : public Card
{
public:
    // A null `diceTooltip` leaves the card without a die.
    SectionCard (DravelProcessor& processor, const drv::ParamSection& section, juce::Colour accent,
                 const char* diceTooltip, std::initializer_list<KnobSpec> knobs, CardBox box = {});
    void resized() override;
    // The names the panel paints over this card's controls, in the panel's
    // space: the panel paints them so they hide with the rest under the
    // about overlay.
    virtual std::vector<Caption> captions() const;

    std::vector<std::unique_ptr<Knob>> knobs;
    ParamCombo box;
    DiceButton dice;

protected:
    // The knob row leaves the card's right side to a box of the subclass's.
    bool roomForTimeBox = false;

    bool hasBox = false, hasDice = false;
    const char* boxCaption = nullptr;
};

// The cards whose controls are a knob row, a box and a die.
namespace cards
{
SectionCard svang (DravelProcessor& processor);
SectionCard andning (DravelProcessor& processor);
SectionCard rum (DravelProcessor& processor);
} // namespace cards

// KAST: its knobs leave room for the delay-time box; under them the five
// throw switches and the button that throws the next hit.
class KastCard : public SectionCard
{
public:
    explicit KastCard (DravelProcessor& processor);
    void resized() override;
    std::vector<Caption> captions() const override;

    ParamCombo timeBox;
    std::array<ParamToggle, 5> throwBoxes;
    juce::TextButton throwNowButton;
};

// AVFROST: the hold button that freezes the sound, the frozen length and
// the icing knob. A card closed under a held button melts the freeze.
class FrostCard : public SectionCard
{
public:
    explicit FrostCard (DravelProcessor& processor);
    ~FrostCard() override;
    void resized() override;

    FreezeButton freezeButton;

private:
    void hold();

    DravelProcessor& dravel;
    bool held = false;
};

// SLINGA: the send to SKOLM, its channel and the backup button, whose click
// the panel handles (it reports in the panel's status line).
class SlingaCard : public SectionCard
{
public:
    explicit SlingaCard (DravelProcessor& processor);
    void resized() override;

    juce::TextButton skolmButton;
};

// MATNING: the feed of sound files the product plays and mixes by itself.
// The panel answers "LADDA MAPP…" (its file chooser outlives a click).
class MatningCard : public SectionCard
{
public:
    explicit MatningCard (DravelProcessor& processor);
    void resized() override;

    juce::TextButton loadFolderButton, clearButton, nextButton;
    FeedStatus feedStatus;
    Tag byteTag, overgangTag;
    ParamCombo byteBox, overgangBox;
};
