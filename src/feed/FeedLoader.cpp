#include "feed/FeedLoader.h"

#include "feed/LoopAnalysis.h"
#include "platform/SafeFiles.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <set>

namespace drv
{
namespace
{
const char* const audioFilePattern = "*.wav;*.wave;*.aif;*.aiff;*.flac;*.ogg;*.mp3";
constexpr int chunkFrames = 1 << 16;
constexpr double minSampleRate = 1000.0, maxSampleRate = 768000.0;

struct Decoded
{
    std::vector<float> left, right;
    double sampleRate = 0.0;
};

// Samples of one file, or nothing when it is unreadable, empty, too long,
// over the remaining memory budget, or the load is stopped.
std::optional<Decoded> decode (const juce::File& file, juce::AudioFormatManager& formats, const FeedLoadLimits& limits,
                               int64_t& bytesLeft, const std::function<bool()>& shouldStop)
{
    // A FIFO or device among the loops would block the open for ever.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (platform::openRegularFileForReading (file)));
    if (reader == nullptr)
        return std::nullopt;
    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    if (! (rate >= minSampleRate && rate <= maxSampleRate) || reader->numChannels < 1 || length <= 0
        || (double) length > limits.maxSecondsPerFile * rate)
        return std::nullopt;
    const auto bytes = (int64_t) length * 2 * (int64_t) sizeof (float);
    if (bytes > bytesLeft)
        return std::nullopt;

    Decoded d;
    d.sampleRate = rate;
    d.left.resize ((size_t) length);
    d.right.resize ((size_t) length);

    const int channels = reader->numChannels > 1 ? 2 : 1;
    for (juce::int64 pos = 0; pos < length; pos += chunkFrames)
    {
        if (shouldStop())
            return std::nullopt;
        const int n = (int) std::min<juce::int64> (chunkFrames, length - pos);
        float* dest[] { d.left.data() + pos, d.right.data() + pos };
        if (! reader->read (dest, channels, pos, n))
            return std::nullopt;
    }
    if (channels == 1)
        d.right = d.left;
    // A damaged float file may hold NaN or infinities; they must never reach the mix.
    for (auto* channel : { &d.left, &d.right })
        for (float& x : *channel)
            if (! std::isfinite (x))
                x = 0.0f;

    bytesLeft -= bytes;
    return d;
}

std::shared_ptr<const LoopSet> makeLoop (Decoded&& decoded, const juce::File& file)
{
    const std::string name = file.getFileNameWithoutExtension().toStdString();
    const LoopAnalysis analysis = analyseLoop (decoded.left, decoded.right, decoded.sampleRate, name);
    auto loop = std::make_shared<LoopSet>();
    loop->left = std::move (decoded.left);
    loop->right = std::move (decoded.right);
    loop->bars = analysis.bars;
    loop->traits = analysis.traits;
    loop->name = name;
    if (! loop->isPlayable())
        return nullptr;
    return loop;
}
} // namespace

juce::Array<juce::File> findFeedFiles (const juce::StringArray& paths, int maxFiles,
                                       const std::function<bool()>& shouldStop, int& skipped, int& dropped)
{
    juce::Array<juce::File> found;
    std::set<juce::String> seen;
    auto add = [&] (const juce::File& file) {
        if (! seen.insert (file.getFullPathName()).second)
            return;
        if (found.size() < maxFiles)
            found.add (file);
        else
            ++dropped;
    };
    for (const auto& path : paths)
    {
        if (! juce::File::isAbsolutePath (path))
        {
            ++skipped;
            continue;
        }
        const juce::File item (path);
        if (item.existsAsFile())
        {
            add (item);
        }
        else if (item.isDirectory())
        {
            for (const auto& entry : juce::RangedDirectoryIterator (item, true, audioFilePattern,
                                                                    juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                    juce::File::FollowSymlinks::noCycles))
            {
                if (shouldStop())
                    break;
                add (entry.getFile());
            }
        }
        else
        {
            ++skipped;
        }
    }
    return found;
}

FeedLoadResult loadFeedFiles (const juce::StringArray& paths, const FeedLoadLimits& limits,
                              const std::function<bool()>& shouldStop)
{
    FeedLoadResult result;
    const auto files = findFeedFiles (paths, limits.maxFiles, shouldStop, result.skipped, result.dropped);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int64_t bytesLeft = limits.maxTotalBytes;

    struct Entry
    {
        std::shared_ptr<const LoopSet> loop;
        juce::File file;
        juce::String name;
    };
    std::vector<Entry> entries;
    for (const auto& file : files)
    {
        if (shouldStop())
            break;
        std::shared_ptr<const LoopSet> loop;
        try
        {
            if (auto decoded = decode (file, formats, limits, bytesLeft, shouldStop))
                loop = makeLoop (std::move (*decoded), file);
        }
        catch (const std::bad_alloc&)
        {
            // The machine ran short of memory below our own cap: skip the file.
        }
        if (loop == nullptr)
        {
            ++result.skipped;
            continue;
        }
        entries.push_back ({ std::move (loop), file, file.getFileNameWithoutExtension() });
    }
    if (entries.empty())
        return result;

    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) {
        const int byName = a.name.compareNatural (b.name);
        return byName != 0 ? byName < 0 : a.file.getFullPathName() < b.file.getFullPathName();
    });
    auto list = std::make_shared<FeedList>();
    for (auto& entry : entries)
    {
        list->push_back (std::move (entry.loop));
        result.files.add (entry.file.getFullPathName());
    }
    result.list = std::move (list);
    return result;
}
} // namespace drv
