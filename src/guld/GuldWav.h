#pragma once
// Writing a stretch of the GULD recording to a WAV file (message thread).

#include "dsp/GuldRecorder.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace trb
{
// Writes frames first … end − 1 of the recording (the caller keeps them within
// what the ring still holds) to file as 24-bit stereo PCM at the recording's
// rate, replacing any earlier content. True only when every frame reached the
// file and it reads back with the right length.
bool writeGuldWav (const GuldRecorder& recorder, uint64_t first, uint64_t end, const juce::File& file);
} // namespace trb
