#pragma once
// The feed loader: turns a list of folders and files into a feed list.
//
// Runs on a worker thread (the processor's "Pool"), never on the audio or
// message thread: it walks the folders, decodes every audio file it finds with
// the framework's formats (WAV, AIFF, FLAC, Ogg Vorbis, MP3), analyses each
// into a LoopSet and sorts the result by name. It touches no processor state;
// the caller publishes the result. Bad input never stops it: a file that
// cannot be used is counted and left out.

#include "feed/LoopSet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace drv
{
struct FeedLoadLimits
{
    double maxSecondsPerFile = 600.0;
    // Decoded samples of the whole feed, both channels, in bytes.
    int64_t maxTotalBytes = int64_t { 1 } << 30;
    int maxFiles = 1000;
};

struct FeedLoadResult
{
    std::shared_ptr<const FeedList> list; // null when no file was usable
    juce::StringArray files;              // full paths, in the order of list
    int skipped = 0;                      // files found or named but not usable
    int dropped = 0;                      // audio files found beyond maxFiles, not looked at
};

// Audio files named directly or found in the given folders (and their
// subfolders), in the order given, each once. Paths that do not exist count as
// skipped. At most maxFiles are returned and the further ones counted as
// dropped; shouldStop is polled while scanning.
juce::Array<juce::File> findFeedFiles (const juce::StringArray& paths, int maxFiles,
                                       const std::function<bool()>& shouldStop, int& skipped, int& dropped);

// Decodes and analyses every file; shouldStop is polled between and within
// files, and a stopped load returns what it has so far.
FeedLoadResult loadFeedFiles (const juce::StringArray& paths, const FeedLoadLimits& limits,
                              const std::function<bool()>& shouldStop);
} // namespace drv
