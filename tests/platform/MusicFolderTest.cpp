// The user's Music folder from xdg-user-dirs, with ~/Music where it names none.

#include "guld/GuldFiles.h"
#include "platform/MusicFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
namespace
{
// Writes each case's user-dirs.dirs into a fresh config folder and compares userMusicFolder with
// the expected path.
TEST (MusicFolder, FollowsTheUserDirsFileElseHomeMusic)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto config = guldtest::freshTempFolder ("dravel-user-dirs");
    ASSERT_TRUE (config.createDirectory());
    // Pointing XDG_CONFIG_HOME at the scratch folder keeps the user's own file out of the test; it
    // is unset at the end.
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    struct Case
    {
        const char* file; // nullptr: no user-dirs.dirs at all
        juce::File expected;
    };
    // $HOME-relative and absolute paths are taken. $HOME alone, a relative path, a different key
    // and a commented line all fall back to ~/Music.
    const Case cases[] {
        { nullptr, home.getChildFile ("Music") },
        { "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", home.getChildFile ("Musik") },
        { "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"/srv/ljud/musik\"\n", juce::File ("/srv/ljud/musik") },
        { "XDG_MUSIC_DIR=\"$HOME/\"\n", home.getChildFile ("Music") },       // $HOME itself: none named
        { "XDG_MUSIC_DIR=\"relative/path\"\n", home.getChildFile ("Music") }, // not allowed by the format
        { "XDG_MUSIC_DIRS=\"$HOME/Other\"\n", home.getChildFile ("Music") },
        { "#XDG_MUSIC_DIR=\"$HOME/Other\"\n", home.getChildFile ("Music") },
    };
    for (const auto& c : cases)
    {
        const auto dirs = config.getChildFile ("user-dirs.dirs");
        // Removed every round, so the no-file case and each later case see only their own text.
        dirs.deleteFile();
        if (c.file != nullptr)
        {
            ASSERT_TRUE (dirs.replaceWithText (c.file));
        }
        EXPECT_EQ (platform::userMusicFolder(), c.expected) << (c.file != nullptr ? c.file : "no file");
    }

    unsetenv ("XDG_CONFIG_HOME");
    config.deleteRecursively();
}
} // namespace
#endif
