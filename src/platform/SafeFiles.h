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
// ownerOnly: a file that others may read or write is first closed to them
// (its owner's permissions kept), through the descriptor that maps it.
enum class Sharing
{
    asItIs,
    ownerOnly
};
std::unique_ptr<SharedFileMapping> mapRegularFile (const juce::File& file, uint64_t size,
                                                   Sharing sharing = Sharing::asItIs);

// A folder only its owner may enter: missing folders of the chain are created
// for their owner only (0700), and the folder itself, when this user owns it
// and others may read, enter or write it, is closed to them. False when the
// folder is not there afterwards.
bool makeOwnerOnlyFolder (const juce::File& folder);

// An empty regular file only its owner may read or write (0600), made at a
// path where nothing is yet: false when anything is there already.
bool createOwnerOnlyFile (const juce::File& file);
} // namespace platform
