#pragma once
// Opening files that someone else may have put in the way. A path in a feed
// folder, a dropped groove loop or the ring file may name a FIFO (opening it
// waits for a writer, forever), a device, a socket or a symbolic link to a
// file that must not be overwritten. These calls look at what the path really
// is, never block while opening it, and give up on anything that is not a
// regular file. Everything system-specific lives in SafeFiles.cpp.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace platform
{
// What a path names, without following a final symbolic link.
enum class PathKind
{
    missing,
    regularFile,
    directory,
    symbolicLink,
    other // FIFO, device, socket, or a status that cannot be read
};
PathKind pathKind (const juce::File& file);

// A stream over a regular file (a symbolic link to one is followed), or null:
// the open never waits, and anything but a regular file is refused.
std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file);

// A read-write shared mapping of a whole regular file of exactly `size` bytes.
// A symbolic link, anything but a regular file, or another size gives null.
class SharedFileMapping
{
public:
    virtual ~SharedFileMapping() = default;
    virtual uint8_t* data() const noexcept = 0;
    virtual uint64_t size() const noexcept = 0;
};
std::unique_ptr<SharedFileMapping> mapRegularFile (const juce::File& file, uint64_t size);
} // namespace platform
