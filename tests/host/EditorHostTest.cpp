// The built plug-ins' editor, opened in a window the way a DAW opens it:
// twice per format, resized to both limits, closed before the plug-in.

#include "BuiltPlugins.h"

#include <gtest/gtest.h>

// Xlib's macros after the test framework's headers.
#include "QuietXErrors.h"

namespace
{
using namespace builtplugins;

class BuiltEditor : public ::testing::TestWithParam<Format>
{
};

void runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST_P (BuiltEditor, OpensResizesToBothLimitsAndCloses)
{
    const QuietXErrors quiet;
    auto plugin = load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << name (GetParam()) << " round " << round;
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        runMessages (300);
        EXPECT_EQ (editor->getWidth(), 900) << name (GetParam());
        EXPECT_EQ (editor->getHeight(), 680) << name (GetParam());

        for (const auto size : { juce::Point<int> (675, 510), juce::Point<int> (1350, 1020) })
        {
            editor->setSize (size.x, size.y);
            runMessages (200);
            // The VST3 wrapper rounds the fixed aspect ratio to a pixel.
            EXPECT_NEAR (editor->getWidth(), size.x, 1) << name (GetParam());
            EXPECT_NEAR (editor->getHeight(), size.y, 1) << name (GetParam());
        }
        editor.reset();
        runMessages (100);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, BuiltEditor, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& instance) { return std::string (name (instance.param)); });
