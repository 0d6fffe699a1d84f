// The main panel on a real processor: bindings, the refresh, and the pixels of
// a full render compared with the layout, region by region.

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ArmLnF.h"
#include "editor/ContentLayout.h"
#include "editor/DravelContent.h"
#include "editor/PluginEditor.h"
#include "lang/Sprak.h"
#include "params/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "Descendants.h"

// Xlib's macros after the test framework's headers.
#include "QuietXErrors.h"

namespace
{
struct Content : ::testing::Test
{
    bool savedSettled = sprak::laddat(), savedEnglish = sprak::lage();
    DravelProcessor processor;
    ~Content() override
    {
        sprak::laddat() = savedSettled;
        sprak::lage() = savedEnglish;
    }
    std::unique_ptr<DravelContent> build (bool english)
    {
        sprak::laddat() = true;
        sprak::lage() = english;
        auto c = std::make_unique<DravelContent> (processor);
        sprak::oversattAllt (*c);
        c->setBounds (0, 0, 900, 680);
        c->setVisible (true);
        return c;
    }
    float value (const char* id) { return processor.parameterTree().getRawParameterValue (id)->load(); }
};

// Where `c` sits in root's space, whichever card holds it.
juce::Rectangle<int> placed (juce::Component& root, juce::Component& c)
{
    return root.getLocalArea (&c, c.getLocalBounds());
}

juce::TextButton* button (juce::Component& root, const juce::String& text)
{
    for (auto* b : all<juce::TextButton> (root))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

juce::String u (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

// Runs the message loop until `done` holds or five seconds pass: clicks and
// worker answers arrive as messages.
bool waitFor (const std::function<bool()>& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

// WCAG contrast of two opaque colours, 1 … 21.
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c) {
        const auto channel = [] (juce::uint8 v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace

TEST_F (Content, ThrowBoxesAndLabelsInBothLanguages)
{
    for (bool english : { false, true })
    {
        auto content = build (english);
        const char* sv[] { "KLICK", "TICK", "RÖST", "TON", "BRUS" };
        const char* en[] { "CLICK", "TICK", "VOICE", "TONE", "NOISE" };
        const char* tipEn[] { "May CLICK sounds be thrown?", "May TICK sounds be thrown?", "May VOICE sounds be thrown?",
                              "May TONE sounds be thrown?", "May NOISE sounds be thrown?" };
        for (int i = 0; i < 5; ++i)
        {
            auto* b = button (*content, u (english ? en[i] : sv[i]));
            ASSERT_NE (b, nullptr) << (english ? en[i] : sv[i]);
            EXPECT_EQ (placed (*content, *b), layout::throwBox (layout::kast, i));
            EXPECT_EQ (b->getTooltip(), english ? u (tipEn[i]) : u ("Får ") + u (sv[i]) + u ("-ljud kastas iväg?"));
        }
        EXPECT_NE (button (*content, english ? "THROW" : "KASTA"), nullptr);
        EXPECT_NE (button (*content, english ? u ("LOAD FOLDER…") : u ("LADDA MAPP…")), nullptr);
        // Knob labels stay Swedish in the widget and are translated when drawn:
        // in English every one has its own word, except the few that are the
        // same in both languages.
        const juce::StringArray same { "MIX", "FILTER", "VARIATION" };
        for (auto* k : all<Knob> (*content))
        {
            const bool translated = sprak::tr (k->labelText) != k->labelText;
            EXPECT_EQ (translated, english && ! same.contains (k->labelText)) << k->labelText;
        }
    }
}

TEST_F (Content, EveryControlIsBoundAndPlaced)
{
    auto content = build (false);
    // Nineteen knobs on the cards and in the header, two in the feed section.
    EXPECT_EQ (all<Knob> (*content).size(), 21u);
    std::set<juce::String> ids;
    for (auto* k : all<Knob> (*content))
    {
        ASSERT_NE (k->attachment, nullptr) << k->labelText;
        EXPECT_FALSE (k->getBounds().isEmpty()) << k->labelText;
    }
    const std::pair<const char*, juce::Point<int>> knobs[] {
        { "SVÄNG", { 22, 109 } }, { "MÄNGD", { 88, 109 } }, { "STÖKA", { 154, 109 } }, { "KÄNSLIGHET", { 220, 109 } },
        { "KAST", { 617, 109 } }, { "EKO", { 681, 109 } }, { "RUM", { 629, 265 } }, { "STORLEK", { 717, 265 } },
        { "MIX", { 770, 6 } },    { "UT", { 828, 6 } },
    };
    for (const auto& [name, at] : knobs)
    {
        bool found = false;
        for (auto* k : all<Knob> (*content))
            if (k->labelText == u (name))
            {
                found = true;
                EXPECT_EQ (placed (*content, *k).getPosition(), at) << name;
            }
        EXPECT_TRUE (found) << name;
    }

    // The preset box: a heading before each family, ids 1 … N in table order.
    auto& box = content->getPresetBox();
    const auto& table = drv::presets();
    ASSERT_EQ (box.getNumItems(), (int) table.size());
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), u (table[(size_t) i].name.c_str()));
    }
    EXPECT_EQ (box.getRootMenu()->getNumItems(), (int) table.size() + drv::numPresetFamilies);

    // Children: every card below its controls, the overlay on top and hidden.
    auto& about = content->getAbout();
    EXPECT_EQ (content->getIndexOfChildComponent (&about), content->getNumChildComponents() - 1);
    EXPECT_FALSE (about.isVisible());
    for (auto* card : all<Card> (*content))
        for (auto* c : content->getChildren())
            if (c != card && c != &about && card->getBounds().contains (c->getBounds()))
                EXPECT_LT (content->getIndexOfChildComponent (card), content->getIndexOfChildComponent (c));
    EXPECT_EQ (content->getGuld().getBounds(), layout::guld);
}

TEST_F (Content, RefreshFollowsThePresetEvenWhenTheSnapshotReadFails)
{
    auto content = build (false);
    auto& box = content->getPresetBox();
    auto& undo = content->getUndoButton();
    auto& freeze = content->getFreezeButton();

    // A new processor is on preset 0 with nothing to undo.
    EXPECT_EQ (box.getSelectedId(), 0);
    drv::View v;
    v.freezeLevel = 0.0f;
    content->refresh (&v);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_EQ (freeze.findColour (juce::TextButton::buttonColourId).getAlpha(), 0x2E);

    processor.applyPreset (5);
    v.freezeLevel = 1.0f;
    v.beat = 3.0f;
    content->refresh (&v);
    EXPECT_EQ (box.getSelectedId(), 6);
    EXPECT_TRUE (undo.isEnabled());
    EXPECT_EQ (freeze.findColour (juce::TextButton::buttonColourId).getAlpha(), 0xC7);
    EXPECT_FLOAT_EQ (content->getDial().view.beat, 3.0f);

    // Four failed reads: the dial keeps its snapshot, the box still follows.
    processor.applyPreset (7);
    content->refresh (nullptr);
    EXPECT_EQ (box.getSelectedId(), 8);
    EXPECT_FLOAT_EQ (content->getDial().view.beat, 3.0f);

    processor.angra();
    processor.angra();
    EXPECT_EQ (processor.undoSteps(), 0u);
    content->refresh (&v);
    EXPECT_FALSE (undo.isEnabled());

    // Choosing in the box applies the preset.
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.presetIndex(), 2);
    EXPECT_TRUE (processor.canUndo());
    content->refresh (&v);
    undo.triggerClick();
    EXPECT_TRUE (waitFor ([&] { return ! processor.canUndo(); }));
}

// On screen nothing calls the refresh by hand: the display's frame ticks drive
// the panel, and the panel drives the timeline, whose own timer stays off.
TEST_F (Content, OnScreenFrameTicksDriveThePanelAndTheTimeline)
{
    auto content = build (false);
    auto& guld = content->getGuld();
    EXPECT_FALSE (guld.isTimerRunning());
    const QuietXErrors quiet;
    content->addToDesktop (juce::ComponentPeer::windowHasTitleBar);

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.applyPreset (4);

    waitFor ([&] { return content->getPresetBox().getSelectedId() == 5 && guld.selection().end != 0; });
    EXPECT_EQ (content->getPresetBox().getSelectedId(), 5);
    EXPECT_EQ (guld.selection().end, 512u);
    content->removeFromDesktop();
    processor.releaseResources();
}

TEST_F (Content, FreezeHoldSendsOneChangePerPressAndRelease)
{
    auto content = build (false);
    auto& freeze = content->getFreezeButton();
    auto* avfrost = processor.parameterTree().getParameter ("avfrost");
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        std::vector<float> values;
        int gestures = 0;
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    } listener;
    avfrost->addListener (&listener);

    freeze.setState (juce::Button::buttonOver);
    EXPECT_TRUE (listener.values.empty());
    freeze.setState (juce::Button::buttonDown);
    freeze.setState (juce::Button::buttonDown);
    EXPECT_EQ (listener.values, std::vector<float> { 1.0f });
    freeze.setState (juce::Button::buttonOver); // dragged off while held: released
    freeze.setState (juce::Button::buttonDown); // and back on: frozen again
    freeze.setState (juce::Button::buttonNormal);
    EXPECT_EQ (listener.values, (std::vector<float> { 1.0f, 0.0f, 1.0f, 0.0f }));
    EXPECT_EQ (listener.gestures, 4);

    // A panel that goes away while the button is held melts the freeze.
    freeze.setState (juce::Button::buttonDown);
    EXPECT_EQ (avfrost->getValue(), 1.0f);
    content.reset();
    EXPECT_EQ (avfrost->getValue(), 0.0f);
    avfrost->removeListener (&listener);
}

TEST_F (Content, SkolmButtonWithNothingRecordedSaysSo)
{
    auto content = build (true);
    auto* save = button (*content, "SAVE TO SKOLM");
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    EXPECT_TRUE (waitFor ([&] { return content->getStatus().isNotEmpty(); }));
    EXPECT_EQ (content->getStatus(), "Nothing to save yet");
}

TEST_F (Content, DiceAndRandomiseAllRecordUndo)
{
    auto content = build (false);
    auto dice = all<DiceButton> (*content);
    ASSERT_EQ (dice.size(), 6u);
    const float before = value ("byte");
    for (auto* die : dice)
        die->triggerClick();
    EXPECT_TRUE (waitFor ([&] { return processor.undoSteps() == 6u; })) << processor.undoSteps();
    button (*content, "SLUMPA ALLT")->triggerClick();
    EXPECT_TRUE (waitFor ([&] { return processor.undoSteps() == 7u; })) << processor.undoSteps();
    for (int i = 0; i < 7; ++i)
        processor.angra();
    EXPECT_FLOAT_EQ (value ("byte"), before);
}

TEST_F (Content, FullRenderMatchesTheLayout)
{
    std::unique_ptr<DravelEditor> editor (dynamic_cast<DravelEditor*> (processor.createEditor()));
    for (bool english : { false, true })
    {
        sprak::lage() = english;
        editor->byggPanel();
        auto* content = editor->getContent();
        const auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
        const auto pixel = [&] (int x, int y) { return image.getPixelAt (x, y); };
        // Card backgrounds where no control lies.
        for (const auto card : { layout::svang, layout::andning, layout::kast, layout::rum, layout::matning })
            EXPECT_EQ (pixel (card.getX() + 6, card.getBottom() - 6), ArmColours::panel) << card.toString();
        // Ground between the cards.
        EXPECT_EQ (pixel (296, 150), ArmColours::ground);
        // Knob bodies at the centre of their rotary areas.
        for (const auto& k : layout::knobRow (layout::svang, 4, false))
            EXPECT_EQ (pixel (k.getCentreX(), k.getY() + 19), ArmColours::raised) << k.toString();
        for (const auto& k : layout::knobRow (layout::kast, 3, true))
            EXPECT_EQ (pixel (k.getCentreX(), k.getY() + 19), ArmColours::raised) << k.toString();
        // The dial's face between its tick ring and the wheel, and the wheel's hub.
        EXPECT_EQ (pixel (400, 110), ArmColours::panel);
        EXPECT_NE (pixel (450, 218), ArmColours::raised);
        // The macro meter's bars with nothing shown yet.
        for (const auto& bar : layout::meterBars (layout::macroArea))
            EXPECT_EQ (pixel (bar.bar.getCentreX(), bar.bar.getCentreY()), ArmColours::raised);
    }
}

TEST_F (Content, LogoOpensTheAboutOverlayAndAnyClickClosesIt)
{
    auto content = build (true);
    auto& about = content->getAbout();
    EXPECT_EQ (about.getBounds(), content->getLocalBounds());
    EXPECT_EQ (about.panelOrigin(), juce::Point<int> (110, 80));
    EXPECT_TRUE (about.line.endsWith (juce::String::fromUTF8 (" · v1.1")));
    EXPECT_FALSE (about.line.startsWith ("reswing och")); // translated

    auto* logo = content->getComponentAt (100, 30);
    ASSERT_NE (logo, nullptr);
    const auto at = juce::Point<float> (50.0f, 20.0f);
    logo->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, logo, logo, juce::Time::getCurrentTime(), at,
                                     juce::Time::getCurrentTime(), 1, false));
    EXPECT_TRUE (about.isVisible());
    EXPECT_EQ (content->getIndexOfChildComponent (&about), content->getNumChildComponents() - 1);
    // The story is no special region: a click there closes the overlay too.
    EXPECT_EQ (content->getComponentAt (300, 300), &about);
    about.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 300.0f }, {},
                                       1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &about, &about, juce::Time::getCurrentTime(),
                                       { 300.0f, 300.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_FALSE (about.isVisible());
}

TEST_F (Content, AFailedGrooveShowsItsReasonBesideCustomAndNoControlTakesTheKeyboard)
{
    auto content = build (true);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto file = folder.getChildFile ("dravel-not-audio.wav");
    const auto longName = folder.getChildFile ("a drum loop from the sampler whose name goes on and on.wav");
    file.replaceWithText ("this is not a drum loop");
    longName.replaceWithText ("this is not a drum loop either");
    content->loadGrooveFile (file);
    EXPECT_TRUE (waitFor ([&] { return content->getStatus (DravelContent::Place::groove).isNotEmpty(); }));
    EXPECT_TRUE (content->getStatus (DravelContent::Place::groove).startsWith ("Cannot read the file: dravel-"))
        << content->getStatus (DravelContent::Place::groove);
    EXPECT_TRUE (content->getStatus().isEmpty()) << "not in the SLINGA status line";
    EXPECT_FALSE (processor.hasUserGroove());

    // It is painted right under the groove box, beside "EGEN…", and a long name is cut.
    content->loadGrooveFile (longName);
    EXPECT_TRUE (waitFor ([&] { return content->getStatus (DravelContent::Place::groove).contains ("a drum loop"); }));
    const auto message = content->getStatus (DravelContent::Place::groove);
    EXPECT_TRUE (message.endsWith (u ("…"))) << message;
    bool painted = false;
    for (const auto& caption : content->captions())
        if (caption.text == message)
        {
            painted = true;
            EXPECT_LE (caption.area.getY() - layout::customButton.getBottom(), 4);
            EXPECT_LT (caption.area.getX(), layout::customButton.getRight());
            EXPECT_LE (labelFont (caption.size).getStringWidthFloat (message), (float) caption.area.getWidth());
        }
    EXPECT_TRUE (painted);
    file.deleteFile();
    longName.deleteFile();

    // Host shortcuts keep working while the mouse is on the panel.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getName() << " " << typeid (c).name();
        for (auto* child : c.getChildren())
            check (*child);
    };
    check (*content);
}

TEST_F (Content, ThePresetBoxMarksASoundThatIsNoLongerThePreset)
{
    auto content = build (false);
    auto& box = content->getPresetBox();
    drv::View v;
    processor.applyPreset (2);
    content->refresh (&v);
    const auto name = box.getItemText (2);
    EXPECT_EQ (box.getText(), name);
    EXPECT_EQ (box.getSelectedId(), 3);

    // A knob, a die and the big die each mark it; undo back to the preset clears it.
    auto* svang = processor.parameterTree().getParameter ("svang");
    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] {
        { "knob", [&] { svang->setValueNotifyingHost (svang->getValue() > 0.5f ? 0.1f : 0.9f); } },
        { "die", [&] { processor.slumpa ("rum"); } },
        { "randomise all", [&] { processor.slumpa ("allt"); } },
    };
    for (const auto& c : changes)
    {
        const auto steps = processor.undoSteps();
        c.change();
        content->refresh (&v);
        EXPECT_EQ (box.getText(), name + " *") << c.what;
        EXPECT_EQ (box.getSelectedId(), 0) << c.what;
        // Undo where the change recorded a step; the preset applied again where not.
        if (processor.undoSteps() > steps)
            processor.angra();
        else
            processor.applyPreset (2);
        content->refresh (&v);
        EXPECT_EQ (box.getText(), name) << c.what;
        EXPECT_EQ (box.getSelectedId(), 3) << c.what;
    }

    // Level and mix are not the preset's: they leave the name alone.
    processor.parameterTree().getParameter ("ut")->setValueNotifyingHost (0.2f);
    content->refresh (nullptr);
    EXPECT_EQ (box.getText(), name);

    // Applying a preset (the same one again, from the box) clears the mark.
    svang->setValueNotifyingHost (0.33f);
    content->refresh (&v);
    EXPECT_EQ (box.getText(), name + " *");
    box.setSelectedId (3, juce::sendNotificationSync);
    content->refresh (&v);
    EXPECT_EQ (box.getText(), name);
}

TEST_F (Content, TheFreezeLabelReadsOnEveryGlowAndAHeldButtonLooksHeld)
{
    ArmLnF lnf;
    auto content = build (true);
    content->setLookAndFeel (&lnf);
    auto& freeze = content->getFreezeButton();
    const auto plate = freeze.plateArea().reduced (2.0f).toNearestInt();
    const auto render = [&] (float level, bool down) {
        drv::View v;
        v.freezeLevel = level;
        content->refresh (&v);
        freeze.setState (down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        juce::Image image (juce::Image::RGB, freeze.getWidth(), freeze.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (ArmColours::panel); // the card below the button
        freeze.paintEntireComponent (g, true);
        return image;
    };
    // The plate's colour (its most common pixel) and the text pixel that
    // stands out most from it.
    const auto plateAndText = [&] (const juce::Image& image) {
        std::map<juce::uint32, int> counts;
        for (int y = plate.getY(); y < plate.getBottom(); ++y)
            for (int x = plate.getX(); x < plate.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];
        const auto ground = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) {
                                              return a.second < b.second;
                                          })->first);
        juce::Colour text = ground;
        for (const auto& [argb, n] : counts)
            if (contrast (juce::Colour (argb), ground) > contrast (text, ground))
                text = juce::Colour (argb);
        return std::make_pair (ground, text);
    };
    std::map<bool, juce::Colour> plates;
    for (bool down : { false, true })
        for (float level : { 0.0f, 0.35f, 0.6f, 1.0f })
        {
            const auto [ground, text] = plateAndText (render (level, down));
            EXPECT_GE (contrast (ground, text), 4.5) << "level " << level << (down ? " held" : " released");
            plates[down] = ground;
        }
    // Held and released differ at a glance, without any audio.
    EXPECT_GT (contrast (plates[false], plates[true]), 3.0);
    freeze.setState (juce::Button::buttonNormal);
}

TEST_F (Content, BookmarksMarkTheRecordingAndRecallSelectsFromOneToNow)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] (int blocks) {
        for (int i = 0; i < blocks; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 512; ++n)
                    buffer.setSample (ch, n, 0.1f * std::sin (0.05f * (float) n));
            processor.processBlock (buffer, midi);
        }
    };
    auto content = build (false);
    auto& guld = content->getGuld();
    play (20);
    guld.getBookmarkButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return processor.bookmarks().count() == 1; }));
    const auto mark = *processor.bookmarks().at (0);
    EXPECT_EQ (mark, processor.recorder().written.load());
    play (30);

    // The mark survives a rebuilt panel (a language switch) and is recalled there.
    content = build (true);
    auto& again = content->getGuld();
    again.getRecallButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! again.isFollowing(); }));
    EXPECT_EQ (again.selection().first, mark);
    EXPECT_EQ (again.selection().end, processor.recorder().written.load());
    EXPECT_TRUE (again.selectionLabel().endsWith (" bars")) << again.selectionLabel();

    // A recording cleared by a new length no longer holds the mark.
    processor.parameterTree().getParameter ("guldmin")->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (48000.0, 512);
    content->refresh (nullptr);
    EXPECT_EQ (processor.bookmarks().count(), 0);
    processor.releaseResources();
}

TEST_F (Content, AStandaloneWithoutAnAudioDeviceSaysSo)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto standalone = std::make_unique<DravelProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    sprak::laddat() = true;
    sprak::lage() = true;
    DravelContent content (*standalone);
    content.setBounds (0, 0, 900, 680);
    content.refresh (nullptr);
    EXPECT_TRUE (content.showsNoAudio());
    EXPECT_TRUE (content.getGuld().statusText (0).startsWith ("always on")) << content.getGuld().statusText (0);
    EXPECT_FALSE (content.getGuld().statusText (0).contains ("0 min"));

    // Audio arrives: the message goes.
    standalone->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    standalone->processBlock (buffer, midi);
    content.refresh (nullptr);
    EXPECT_FALSE (content.showsNoAudio());
    standalone->releaseResources();

    // Inside a host, a processor that is not running is normal: nothing is said.
    auto plugin = build (true);
    plugin->refresh (nullptr);
    EXPECT_FALSE (plugin->showsNoAudio());
}
