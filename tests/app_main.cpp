// Test entry for everything that links the plug-in's shared code: JUCE's
// message manager must exist before any processor or component is built.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A fresh, empty home for the whole run: everything a test makes under the
    // user's folders (the loop-bus ring file, settings, recordings) stays out
    // of the real user's files.
    namespace fs = std::filesystem;
    const auto home = fs::temp_directory_path() / ("dravel-app-tests-" + std::to_string (getpid()));
    fs::create_directories (home);
    setenv ("HOME", home.c_str(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    fs::remove_all (home, ignored);
    return result;
}
