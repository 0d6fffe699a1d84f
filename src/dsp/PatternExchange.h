#pragma once
// Hands the custom groove from the threads that set it (writers: message
// thread, state restore, prepareToPlay) to the audio thread (reader) without
// locks or waits on the audio side.
//
// One seqlock slot: the audio thread keeps the pattern it already had while a
// write overlaps its copy and takes the new one at a later block, so a copy is
// always one complete published pattern, however quickly the writers publish.
// Writers wait for each other (never for the reader), so several threads may
// publish.

#include "dsp/DnaPattern.h"
#include "dsp/Seqlock.h"

#include <cstdint>

namespace drv
{
class PatternExchange
{
public:
    // Writer side, any thread but the audio thread.
    void publish (const DnaPattern& pattern) { slot.writeShared (pattern); }

    // Audio thread: refreshes `pattern` when a newer complete one is
    // published; answers whether it did. Never blocks.
    bool read (DnaPattern& pattern)
    {
        if (slot.version() == taken)
            return false;
        return slot.read (pattern, taken);
    }

private:
    Seqlock<DnaPattern> slot;
    uint32_t taken = 0; // audio thread only: the version of the pattern it holds
};
} // namespace drv
