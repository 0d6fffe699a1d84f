#pragma once
// Finding, creating and mapping the Krullan ring file (message thread only).

#include "loopbus/RingMapping.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace drv
{
// The folder every Krullan participant shares: the user's application-data
// folder (on macOS its "Application Support") / Zandrek / Krullan.
juce::File krullanFolder();
// krullanFolder() / "krullan.ring".
juce::File defaultRingFile();
// krullanFolder() / "dravel-backup.wav": the "SPARA TILL SKOLM" backup.
juce::File skolmBackupFile();

// Creates the folder chain (new folders 0700), puts a zeroed file of the exact size in place when
// the file is missing, unreadable or of another size (a new file renamed over
// the old one, which is never cut short or rewritten), and maps it read-write.
// The ring and its folder are left to their owner only (0600 and 0700): one
// found more open is closed to others, its content untouched.
// Null when the path is a symbolic link, a folder, a FIFO or anything else but
// a regular file, or when the file cannot be written or mapped; the caller
// checks that the mapping covers the whole file (LoopBusWriter::attach).
std::unique_ptr<RingMapping> openRingFile (const juce::File& file);
} // namespace drv
