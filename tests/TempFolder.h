#pragma once
// Scratch folders for tests that touch files. ctest runs test processes side
// by side, so a name that merely does not exist yet could be picked by two of
// them at once: each name carries the time and 64 random bits.

#include <juce_core/juce_core.h>

namespace testfiles
{
inline juce::File freshTempFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNonexistentChildFile (prefix + "-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                  "", false);
}

// A fresh folder, removed with its content when the test ends.
struct TempFolder
{
    juce::File dir = freshTempFolder ("dravel-test");

    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;
};
} // namespace testfiles
