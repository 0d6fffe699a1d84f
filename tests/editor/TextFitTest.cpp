// Every text the panel shows, in both languages, measured against the box it
// is drawn in: the controls' own texts (buttons, every choice of every box,
// knob labels and values, tags, card titles), the captions the panel paints,
// the dial's words, the feed status and the GULD strip. Our own texts must
// fit whole at scale 1; only the user's file names may end in an ellipsis.

#include "core/PluginProcessor.h"
#include "editor/ArmLnF.h"
#include "editor/ContentLayout.h"
#include "editor/Dial.h"
#include "editor/DravelContent.h"
#include "editor/FeedStatus.h"
#include "editor/HeaderBar.h"
#include "editor/Widgets.h"
#include "lang/Sprak.h"
#include "params/Presets.h"

#include <gtest/gtest.h>

#include "QuietXErrors.h"

namespace
{
juce::String u (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

// One text in one box: where it is, what it says, and how wide it is drawn.
struct Fit
{
    juce::String where, text;
    float width, room;
};

struct TextFit : ::testing::Test
{
    bool savedSettled = sprak::laddat(), savedEnglish = sprak::lage();
    DravelProcessor processor;
    ArmLnF lnf;
    std::vector<Fit> fits;

    ~TextFit() override
    {
        sprak::laddat() = savedSettled;
        sprak::lage() = savedEnglish;
    }
    void use (bool english)
    {
        sprak::laddat() = true;
        sprak::lage() = english;
    }
    std::unique_ptr<DravelContent> build (bool english)
    {
        use (english);
        auto c = std::make_unique<DravelContent> (processor);
        c->setLookAndFeel (&lnf);
        sprak::oversattAllt (*c);
        c->setBounds (0, 0, 900, 680);
        return c;
    }
    void add (const juce::String& where, const juce::String& text, const juce::Font& font, float room)
    {
        fits.push_back ({ where, text, font.getStringWidthFloat (text), room });
    }
    // Walks the tree: every control's own texts in the font it is drawn in.
    void collect (juce::Component& c, const juce::String& path)
    {
        if (! c.isVisible())
            return;
        const auto where = path + "/" + c.getName() + "@" + c.getBounds().toString();
        if (auto* freeze = dynamic_cast<FreezeButton*> (&c))
            add (where, freeze->getButtonText(), labelFont (typeSize::title), (float) freeze->getWidth() - 8.0f - 16.0f);
        else if (auto* b = dynamic_cast<juce::TextButton*> (&c))
            add (where, b->getButtonText(), lnf.getTextButtonFont (*b, b->getHeight()),
                 (float) ArmLnF::buttonTextArea (*b).getWidth());
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            const auto font = lnf.getComboBoxFont (*box);
            const auto room = (float) ArmLnF::comboTextWidth (*box);
            for (int i = 0; i < box->getNumItems(); ++i)
                add (where, box->getItemText (i), font, room);
            add (where + " shown", box->getText(), font, room);
            // A bound box shows one of its own choices, never a stray text.
            if (dynamic_cast<ParamCombo*> (box) != nullptr)
            {
                EXPECT_NE (box->getSelectedId(), 0) << where << " shows \"" << box->getText() << "\"";
            }
            add (where, box->getTextWhenNothingSelected(), font, room);
        }
        else if (auto* k = dynamic_cast<Knob*> (&c))
        {
            add (where, sprak::tr (k->labelText), Knob::labelFont(), (float) k->getWidth());
            for (double p : { 0.0, 0.13, 0.25, 0.5, 0.77, 1.0 })
                add (where, k->slider.getTextFromValue (k->slider.proportionOfLengthToValue (p)), Knob::valueFont(),
                     (float) k->getWidth());
        }
        else if (auto* tag = dynamic_cast<Tag*> (&c))
            add (where, sprak::tr (tag->text), labelFont (typeSize::small), (float) tag->getWidth());
        else if (auto* card = dynamic_cast<Card*> (&c))
            // The title runs from 12 in, up to the die in the top right corner.
            add (where, sprak::tr (card->title), labelFont (typeSize::title), (float) card->getWidth() - 12.0f - 34.0f);
        for (auto* child : c.getChildren())
            collect (*child, where);
    }
    void expectAllFit (const char* language)
    {
        ASSERT_FALSE (fits.empty());
        for (const auto& f : fits)
        {
            EXPECT_LE (f.width, f.room) << language << " " << f.where << " \"" << f.text << "\"";
            EXPECT_FALSE (f.text.contains (u ("…")) && ! f.text.endsWith (u ("…"))) << f.text;
        }
        fits.clear();
    }
};

std::shared_ptr<drv::FeedList> loops (std::initializer_list<const char*> names)
{
    auto list = std::make_shared<drv::FeedList>();
    for (const auto* name : names)
    {
        auto set = std::make_shared<drv::LoopSet>();
        set->name = name;
        list->push_back (set);
    }
    return list;
}
} // namespace

TEST_F (TextFit, EveryTextFitsItsBoxInBothLanguages)
{
    for (bool english : { false, true })
    {
        const char* language = english ? "en" : "sv";
        auto content = build (english);
        collect (*content, {});

        // The preset box also names a preset whose sound was changed.
        auto& presets = content->getPresetBox();
        for (int i = 0; i < presets.getNumItems(); ++i)
            add ("preset box, changed", HeaderBar::changedPresetName (presets.getItemText (i)),
                 lnf.getComboBoxFont (presets), (float) ArmLnF::comboTextWidth (presets));

        // The painted captions, with both status lines showing their longest messages.
        content->showStatus (sprak::tr ("Inget att spara än"));
        content->showStatus (sprak::tr ("Loopen är för kort") + ": " + u ("kort.wav"), DravelContent::Place::groove);
        for (const auto& caption : content->captions())
            add ("caption " + caption.area.toString(), sprak::tr (caption.text), labelFont (caption.size),
                 (float) caption.area.getWidth());

        for (float v : { 0.0f, 0.3f, 0.6f, 0.9f })
        {
            const juce::Point<float> c { 150.0f, 150.0f };
            add ("dial word", sprak::tr (Dial::stateWord (v)), Dial::stateWordFont(), Dial::textPlate (c).getWidth());
        }

        // The feed status in each of its states, with long file names.
        drv::FeedStatus feed;
        const auto two = loops ({ "Deep Dub Chord Stab Loop 124 BPM (final mix) v3.wav",
                                  "Another Very Long Percussion Loop Name 124 BPM.wav" });
        std::vector<std::pair<drv::FeedStatus, FeedStatus::Settings>> states;
        states.push_back ({ feed, {} });
        feed.skipped = 12;
        states.push_back ({ feed, {} });
        feed.list = two;
        feed.current = 0;
        feed.next = 1;
        feed.barsToChange = 3.0f;
        states.push_back ({ feed, {} });
        states.push_back ({ feed, { false, true } });
        feed.next = -1;
        states.push_back ({ feed, { true, false } });
        feed.list = loops ({ "one.wav" });
        states.push_back ({ feed, {} });
        feed.loading = true;
        states.push_back ({ feed, {} });
        for (const auto& [status, settings] : states)
        {
            const auto lines = FeedStatus::describe (status, settings);
            add ("feed line 1", lines.first, FeedStatus::lineFont(), FeedStatus::lineWidth());
            add ("feed line 2", lines.second, FeedStatus::lineFont(), FeedStatus::lineWidth());
        }

        // The GULD strip's status line, beside its title.
        auto& guld = content->getGuld();
        const float statusRoom = (float) guld.getWidth() - 24.0f - 48.0f;
        const juce::Font statusFont (10.5f);
        add ("guld status", guld.statusText (0), statusFont, statusRoom);
        guld.getRecallButton().triggerClick();
        add ("guld recall", guld.statusText (juce::Time::getMillisecondCounter()), statusFont, statusRoom);

        expectAllFit (language);
    }
}

TEST_F (TextFit, TheInfoPanelNeedsNoMoreThanItsFourLines)
{
    for (bool english : { false, true })
    {
        use (english);
        for (const char* text :
             { "Lägg DRAVEL på ett spår, eller ladda en mapp nedan. Allt som går in svängs om, andas, kastas och fryses. Kick och sub rörs aldrig.",
               "Ingen ljudenhet är öppen, så inget hörs eller spelas in. Välj en under Options → Audio/MIDI Settings… uppe till vänster i fönstret." })
        {
            juce::AttributedString s;
            s.append (sprak::tr (text), juce::Font (10.5f));
            s.setWordWrap (juce::AttributedString::byWord);
            juce::TextLayout layout;
            layout.createLayout (s, (float) layout::infoArea.getWidth() - 24.0f);
            EXPECT_LE (layout.getNumLines(), 4) << sprak::tr (text);
            EXPECT_NE (sprak::tr (text), english ? u (text) : juce::String()) << "untranslated";
        }
    }
}

TEST (Ellipsis, CutsOnlyWhatDoesNotFit)
{
    const juce::Font font (10.5f, juce::Font::bold);
    EXPECT_EQ (fitWithEllipsis ("kick.wav", font, 200.0f), "kick.wav");
    const auto cut = fitWithEllipsis ("a very long loop name that cannot fit.wav", font, 80.0f);
    EXPECT_TRUE (cut.endsWith (u ("…"))) << cut;
    EXPECT_TRUE (u ("a very long loop name").startsWith (cut.dropLastCharacters (1).trimEnd())) << cut;
    EXPECT_LE (font.getStringWidthFloat (cut), 80.0f);
    EXPECT_EQ (fitWithEllipsis ("abc", font, 0.0f), u ("…"));
}
