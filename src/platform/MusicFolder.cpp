/*
 * Finds the user's Music folder. On Linux and BSD it reads user-dirs.dirs from the XDG config
 * folder, takes the first usable XDG_MUSIC_DIR entry and otherwise falls back to ~/Music.
 * Elsewhere it asks the framework.
 */
#include "platform/MusicFolder.h"

#include <cstdlib>

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
juce::File userDirsFile()
{
    const char* config = std::getenv ("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    const juce::String base = config != nullptr && juce::File::isAbsolutePath (config)
                                  ? juce::String (juce::CharPointer_UTF8 (config))
                                  : juce::File ("~/.config").getFullPathName();
    return juce::File (base).getChildFile ("user-dirs.dirs");
}

// XDG_MUSIC_DIR="$HOME/Music" or an absolute path; anything else (including
// $HOME itself, which the format uses for "no such folder") counts as unset.
juce::File parseMusicEntry (const juce::String& line, const juce::File& home)
{
    auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
    if (value.startsWith ("$HOME/"))
        value = home.getFullPathName() + value.substring (5);
    if (! juce::File::isAbsolutePath (value))
        return {};
    const juce::File folder (value);
    return folder == home ? juce::File() : folder;
}
} // namespace

juce::File userMusicFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::StringArray lines;
    // A missing or unreadable file leaves lines empty, which leads to the ~/Music fallback.
    userDirsFile().readLines (lines);
    for (const auto& raw : lines)
    {
        const auto line = raw.trimStart();
        // The key must be followed, after optional spaces, by '=', so a longer key such as
        // XDG_MUSIC_DIRS is skipped.
        if (line.startsWith ("XDG_MUSIC_DIR") && line.substring (13).trimStart().startsWithChar ('='))
            if (const auto folder = parseMusicEntry (line, home); folder != juce::File())
                return folder;
    }
    return home.getChildFile ("Music");
}
#else
juce::File userMusicFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}
#endif
} // namespace platform
