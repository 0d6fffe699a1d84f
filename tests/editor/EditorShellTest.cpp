// The editor window: scaling, the language button, dropped files and the
// rebuild after a language switch.

#include "core/PluginProcessor.h"
#include "editor/DravelContent.h"
#include "editor/PluginEditor.h"
#include "lang/Sprak.h"

#include <gtest/gtest.h>

#include "Descendants.h"

namespace
{
// Fixture for the editor tests. It keeps the caller's language flags and starts each test from a
// saved Swedish setting with a freshly created editor.
struct Shell : ::testing::Test
{
    bool savedSettled = sprak::laddat(), savedEnglish = sprak::lage();
    DravelProcessor processor;
    std::unique_ptr<DravelEditor> editor;

    Shell()
    {
        // The setting is written and saved before the editor exists, so the editor opens in
        // Swedish. The switch test later reads "en" back from this same file.
        juce::PropertiesFile settings (sprak::installningar());
        settings.setValue ("sprak", "sv");
        settings.save();
        // createEditor returns a base pointer. If the result is not a DravelEditor, the
        // dynamic_cast leaves editor null, which the first test catches with ASSERT_NE.
        editor.reset (dynamic_cast<DravelEditor*> (processor.createEditor()));
    }
    ~Shell() override
    {
        // The editor is destroyed before the language flags are restored, not during member
        // teardown after this body.
        editor.reset();
        sprak::laddat() = savedSettled;
        sprak::lage() = savedEnglish;
    }
};

// runDispatchLoopUntil handles pending messages for up to ms milliseconds. This is how the tests
// let asynchronous rebuilds and status updates happen.
void runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until `done` holds or five seconds pass.
bool waitFor (const std::function<bool()>& done)
{
    // done() is checked once more after the loop, so a condition first met at the deadline still
    // counts as success.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        runMessages (5);
    return done();
}
} // namespace

TEST_F (Shell, OpensAtTheDesignSizeWithFixedLimitsAndAspect)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 680);
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    EXPECT_EQ (constrainer->getMinimumWidth(), 675);
    EXPECT_EQ (constrainer->getMinimumHeight(), 510);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1350);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1020);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 900.0 / 680.0);

    // A host asking for more than the limit gets the largest allowed size.
    auto wanted = juce::Rectangle<int> (0, 0, 2000, 1500);
    // Only the bottom and right edges are treated as moving. With the fixed 900:680 aspect and the
    // 1350 maximum width, 2000x1500 becomes 1350 by 1350*680/900 = 1020.
    constrainer->checkBounds (wanted, editor->getBounds(), { 0, 0, 4000, 4000 }, false, false, true, true);
    EXPECT_EQ (wanted.getWidth(), 1350);
    EXPECT_EQ (wanted.getHeight(), 1020);
}

TEST_F (Shell, ScalesContentAndLanguageButtonByTheWidth)
{
    struct Case
    {
        int width, height;
        float scale, buttonX, buttonY;
    };
    // The scale is width/900. At 675, 0.75 maps the design point (164, 22) to (123, 16.5). At
    // 1350, 1.5 maps it to (246, 33). The last case puts the design size back.
    for (const auto& c : { Case { 675, 510, 0.75f, 123.0f, 16.5f }, Case { 1350, 1020, 1.5f, 246.0f, 33.0f },
                           Case { 900, 680, 1.0f, 164.0f, 22.0f } })
    {
        editor->setSize (c.width, c.height);
        auto* content = editor->getContent();
        ASSERT_NE (content, nullptr);
        // At every size the content keeps its design bounds; only its transform changes.
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 900, 680));
        EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (c.scale));

        auto& button = editor->getLanguageButton();
        // The button also keeps its design bounds and carries its own scaling transform, because
        // it is a sibling of the content, not a child of it.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (164, 22, 38, 14));
        const auto at = juce::Point<float> (164.0f, 22.0f).transformedBy (button.getTransform());
        EXPECT_FLOAT_EQ (at.x, c.buttonX);
        EXPECT_FLOAT_EQ (at.y, c.buttonY);
        // The button lies above the content.
        EXPECT_GT (editor->getIndexOfChildComponent (&button), editor->getIndexOfChildComponent (content));
    }
}

TEST_F (Shell, DropPointsAreConvertedToDesignUnitsAndMatchedToTheGrooveZones)
{
    // At width 1350 the factor is 1.5. So (1100, 40) becomes (733, 26), with 733.33 rounded down,
    // and (870, 30) becomes (580, 20).
    EXPECT_EQ (DravelEditor::toDesign (1100, 40, 1350), juce::Point<int> (733, 26));
    EXPECT_FALSE (DravelEditor::inGrooveDropZone ({ 733, 26 }));
    EXPECT_EQ (DravelEditor::toDesign (870, 30, 1350), juce::Point<int> (580, 20));
    EXPECT_TRUE (DravelEditor::inGrooveDropZone ({ 580, 20 }));

    struct Case
    {
        int x, y;
        bool inside;
    };
    // Each pair sits on either side of an edge of the zone. For example, at y 20, x 639 is inside
    // and x 640 is outside; at x 577, y 47 is inside and y 48 is outside.
    const Case edges[] { { 438, 14, true },  { 437, 30, false }, { 577, 47, true }, { 577, 48, false },
                         { 575, 20, true },  { 639, 20, true },  { 640, 20, false }, { 600, 13, false } };
    for (const auto& e : edges)
        EXPECT_EQ (DravelEditor::inGrooveDropZone ({ e.x, e.y }), e.inside) << e.x << "," << e.y;
}

TEST_F (Shell, AcceptsFoldersAndAudioFilesOnly)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dravel-drop-test");
    dir.createDirectory();
    // One acceptable entry is enough. Audio is judged by extension regardless of case, so
    // "loop.WAV" counts, and the paths need not exist.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ dir.getFullPathName() }));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/nowhere/loop.WAV", "/nowhere/notes.txt" }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/nowhere/notes.txt", "/nowhere/image.png" }));
    dir.deleteRecursively();
}

TEST_F (Shell, LanguageSwitchRebuildsTheContentAndSurvivesAClosedEditor)
{
    // Mix is moved before the switch so the rebuilt content can be shown to read it back from the
    // parameter tree.
    processor.parameterTree().getParameter ("mix")->setValueNotifyingHost (0.3f);
    editor->getLanguageButton().onClick();
    // The rebuilt content may take the old one's address: look for its English.
    const auto rebuilt = [&] {
        for (auto* b : all<juce::TextButton> (*editor->getContent()))
            if (b->getButtonText() == juce::String::fromUTF8 ("CUSTOM…"))
                return true;
        return false;
    };
    // The rebuild happens later on the message thread, so messages are pumped until an English
    // button text appears.
    ASSERT_TRUE (waitFor (rebuilt));
    ASSERT_TRUE (sprak::engelska());
    auto* after = editor->getContent();
    EXPECT_EQ (after->getBounds(), juce::Rectangle<int> (0, 0, 900, 680));
    // The new content reads every value from the parameters.
    bool foundMix = false;
    for (auto* k : all<Knob> (*after))
        if (k->labelText == "MIX")
        {
            foundMix = true;
            EXPECT_NEAR (k->slider.getValue(), 0.3, 1.0e-6);
        }
    EXPECT_TRUE (foundMix);
    // What the host shows stays Swedish.
    EXPECT_EQ (processor.parameterTree().getParameter ("svang")->getName (64), juce::String::fromUTF8 ("Sväng"));
    EXPECT_EQ (processor.parameterTree().getParameter ("fras")->getCurrentValueAsText(), "8 TAKTER");
    EXPECT_EQ (juce::PropertiesFile (sprak::installningar()).getValue ("sprak"), "en");

    // A rebuild pending when the editor closes does nothing.
    editor->getLanguageButton().onClick();
    // The second click flips the flag back right away. The queued rebuild then runs after the
    // editor is gone, during these 50 ms.
    editor.reset();
    runMessages (50);
    EXPECT_FALSE (sprak::engelska());
}

TEST_F (Shell, DroppedLoopsReachTheGrooveExtractionOrTheFeed)
{
    // At scale 1.5, the drop at (870, 30) lands on design point (580, 20), inside the groove zone.
    // The drop at (1100, 40) lands on (733, 26), outside it.
    editor->setSize (1350, 1020);
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dravel-drop-wiring");
    dir.deleteRecursively();
    dir.createDirectory();
    const auto notAudio = dir.getChildFile ("broken.wav");
    // A .wav name with text inside, so decoding fails and produces an error message instead of a
    // groove.
    notAudio.replaceWithText ("not a drum loop");
    // Outside both zones a single file is ignored (an absence: given time to show).
    const auto grooveStatus = [&] { return editor->getContent()->getStatus (DravelContent::Place::groove); };
    editor->filesDropped ({ notAudio.getFullPathName() }, 1100, 40);
    runMessages (200);
    EXPECT_TRUE (grooveStatus().isEmpty());

    // On the "EGEN…" button it goes to the groove extraction, which says why it
    // failed, beside that button.
    editor->filesDropped ({ notAudio.getFullPathName() }, 870, 30);
    EXPECT_TRUE (waitFor ([&] { return grooveStatus().isNotEmpty(); }));
    EXPECT_TRUE (grooveStatus().startsWith (juce::String::fromUTF8 ("Kan inte läsa filen: b"))) << grooveStatus();

    // A folder goes to the feed loader, wherever it lands.
    editor->filesDropped ({ dir.getFullPathName() }, 870, 30);
    EXPECT_TRUE (processor.waitForFeedLoad (5000));
    // The folder holds only the unreadable file, so the loader reports exactly one skipped file.
    EXPECT_EQ (processor.feedStatus().skipped, 1);
    dir.deleteRecursively();
}
