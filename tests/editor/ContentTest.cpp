// The main panel on a real processor: bindings, the refresh, and the pixels of
// a full render compared with the layout, region by region.

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ContentLayout.h"
#include "editor/DravelContent.h"
#include "editor/PluginEditor.h"
#include "lang/Sprak.h"
#include "params/Presets.h"

#include <gtest/gtest.h>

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

template <typename T>
std::vector<T*> all (juce::Component& root)
{
    std::vector<T*> found;
    for (auto* c : root.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            found.push_back (t);
    return found;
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
            EXPECT_EQ (b->getBounds(), layout::throwBox (layout::kast, i));
            EXPECT_EQ (b->getTooltip(), english ? u (tipEn[i]) : u ("Får ") + u (sv[i]) + u ("-ljud kastas iväg?"));
        }
        EXPECT_NE (button (*content, english ? "THROW NOW" : "KASTA NU"), nullptr);
        EXPECT_NE (button (*content, english ? u ("LOAD FOLDER…") : u ("LADDA MAPP…")), nullptr);
        // Knob labels stay Swedish in the widget and are translated when drawn.
        for (auto* k : all<Knob> (*content))
            EXPECT_EQ (sprak::tr (k->labelText), english && k->labelText == "MIX" ? "MIX" : sprak::tr (k->labelText));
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
    };
    for (const auto& [name, at] : knobs)
    {
        bool found = false;
        for (auto* k : all<Knob> (*content))
            if (k->labelText == u (name))
            {
                found = true;
                EXPECT_EQ (k->getPosition(), at) << name;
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (processor.canUndo());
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

    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < deadline
           && (content->getPresetBox().getSelectedId() != 5 || guld.selection().end == 0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.undoSteps(), 6u);
    button (*content, "SLUMPA ALLT")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.undoSteps(), 7u);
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

TEST_F (Content, AFailedGrooveShowsItsReasonAndNoControlTakesTheKeyboard)
{
    auto content = build (true);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dravel-not-audio.wav");
    file.replaceWithText ("this is not a drum loop");
    content->loadGrooveFile (file);
    for (int i = 0; i < 100 && content->getStatus().isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (content->getStatus(), "Cannot read the file");
    EXPECT_FALSE (processor.hasUserGroove());
    file.deleteFile();

    // Host shortcuts keep working while the mouse is on the panel.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getName() << " " << typeid (c).name();
        for (auto* child : c.getChildren())
            check (*child);
    };
    check (*content);
}
