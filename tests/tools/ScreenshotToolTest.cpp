// dravel-screenshot run as the separate program a user runs.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// Runs the screenshot tool and returns its exit code, or -1 when it could not be started.
int runScreenshot (const juce::StringArray& args)
{
    juce::StringArray command { DRAVEL_SCREENSHOT_EXE };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    // Its output is read and dropped; only the exit code is returned.
    process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return (int) process.getExitCode();
}
} // namespace

TEST (ScreenshotTool, WritesTheEditorAtTheAskedSizeAndRefusesBadArguments)
{
    // createTempFile gives a unique name without creating the file.
    const auto out = juce::File::createTempFile (".png");
    ASSERT_EQ (runScreenshot ({ out.getFullPathName(), "--lang", "en", "--preset", "3", "--width", "675" }), 0);
    const auto image = juce::ImageFileFormat::loadFrom (out);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 675);
    // At scale 0.75, 675 wide and 510 high correspond to a design size of 900 by 680.
    EXPECT_EQ (image.getHeight(), 510);
    // Design point (296, 150), between the cards, at scale 0.75.
    EXPECT_EQ (image.getPixelAt (222, 112), juce::Colour (0xFF101315));
    // The image is deleted so the refused runs below can be shown to write nothing.
    out.deleteFile();

    // An unknown language, an unknown preset and an empty command must each exit with 2.
    EXPECT_EQ (runScreenshot ({ out.getFullPathName(), "--lang", "de" }), 2);
    EXPECT_EQ (runScreenshot ({ out.getFullPathName(), "--preset", "no such preset" }), 2);
    EXPECT_EQ (runScreenshot ({}), 2);
    // None of the refused runs may have created the file.
    EXPECT_FALSE (out.exists());
}
