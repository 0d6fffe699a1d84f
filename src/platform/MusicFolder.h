#pragma once
// The user's Music folder, the one place outside the product's own files where
// it saves what the user asks it to keep.

#include <juce_core/juce_core.h>

namespace platform
{
// The Music folder the desktop names (on Linux the MUSIC entry of
// xdg-user-dirs, else ~/Music); it may not exist yet.
juce::File userMusicFolder();
} // namespace platform
