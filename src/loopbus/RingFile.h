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

// Creates the folder chain, (re)creates the file zeroed at its exact size when
// it is missing, a folder, unreadable or of another size, and maps it
// read-write. Null when the file cannot be written or mapped; the caller checks
// that the mapping covers the whole file (LoopBusWriter::attach).
std::unique_ptr<RingMapping> openRingFile (const juce::File& file);
} // namespace drv
