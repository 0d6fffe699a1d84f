#pragma once
// A fresh folder under the system's temporary folder, removed with its content
// when the test ends.

#include <juce_core/juce_core.h>

namespace testing_ring
{
struct TempFolder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("dravel-loopbus-test", "", false);

    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;
};
} // namespace testing_ring
