#pragma once
// Shared set-up of the fuzz targets: the framework initialised once, a scratch
// home (the ring file and settings land there, never in the user's), and a
// scratch file for targets that read their input from disk.

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// libFuzzer's entry points, which every target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzzsupport
{
inline juce::File scratchFolder()
{
    static const juce::File folder = [] {
        // The process id at a fixed width: a path whose length changed from
        // run to run would change the coverage, and with it the inputs that a
        // fixed-seed run tries.
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("dravel-fuzz-" + juce::String (static_cast<int> (getpid())).paddedLeft ('0', 10));
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    return folder;
}

inline void initialise()
{
    scratchFolder();
    // Never torn down: libFuzzer leaves through exit(), after the framework's
    // own statics are gone, and a shutdown then would free them twice.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

// The input as a file on disk, as the loader and the groove reader get it.
// Written in place: the framework's replaceWithData goes through a temporary
// file with a random name, which makes the coverage differ between runs.
inline juce::File asFile (const uint8_t* data, size_t size)
{
    const auto file = scratchFolder().getChildFile ("input.wav");
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
    return file;
}

// A finding the sanitizers cannot see: stop as a crash, so libFuzzer keeps the input.
inline void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace fuzzsupport
