/*
 * Turns a list of paths into a sorted, shared feed list of analysed loops. findFeedFiles gathers
 * each audio file once, up to maxFiles, from files named directly and from folders walked
 * recursively. loadFeedFiles then decodes each file through decode, which charges one byte budget
 * shared by all files, and passes the samples to makeLoop for analysis. A file that fails at any
 * stage, including an allocation failure, is counted in skipped and does not stop the load. The
 * surviving loops are sorted by natural name order and returned together with a parallel list of
 * their full paths.
 */
#include "feed/FeedLoader.h"

#include "util/CheckedAudioFile.h"
#include "feed/LoopAnalysis.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <set>

namespace drv
{
namespace
{
// Semicolon-separated wildcards used only by the folder walk; a file named directly in paths is
// taken whatever its extension.
const char* const audioFilePattern = "*.wav;*.wave;*.aif;*.aiff;*.flac;*.ogg;*.mp3";

struct Decoded
{
    std::vector<float> left, right;
    double sampleRate = 0.0;
};

// Samples of one file, or nothing when it is unreadable, empty, too long,
// over the remaining memory budget, or the load is stopped. The budget is
// weighed against the frames the file really holds, before allocating.
std::optional<Decoded> decode (const juce::File& file, const FeedLoadLimits& limits, int64_t& bytesLeft,
                               const std::function<bool()>& shouldStop)
{
    AudioFileLimits checks;
    checks.maxSeconds = limits.maxSecondsPerFile;
    // A loop is laid on the grid by its hits, so a decoder's start delay does no harm.
    checks.acceptMp3 = true;
    auto source = openAudioFileChecked (file, checks);
    if (! source.ok())
        return std::nullopt;
    // Both channels are charged even for a mono file, because right is filled with a copy below:
    // 480000 frames cost 480000 × 2 × 4 = 3840000 bytes.
    const auto bytes = (int64_t) source.frames * 2 * (int64_t) sizeof (float);
    if (bytes > bytesLeft)
        return std::nullopt;

    Decoded d;
    d.sampleRate = source.sampleRate;
    d.left.resize ((size_t) source.frames);
    d.right.resize ((size_t) source.frames);
    float* dest[] { d.left.data(), d.right.data() };
    if (! readCheckedFrames (source, dest, shouldStop))
        return std::nullopt;
    if (source.channels == 1)
        d.right = d.left;

    // The budget is charged only after a complete read, so a failed or stopped read leaves it
    // unchanged; a loop that makeLoop later rejects keeps its charge.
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
        // Duplicates are dropped by full path before the cap is checked, so a file that is both
        // named and found in a named folder is neither added twice nor counted as dropped.
        if (! seen.insert (file.getFullPathName()).second)
            return;
        if (found.size() < maxFiles)
            found.add (file);
        else
            ++dropped;
    };
    for (const auto& path : paths)
    {
        // Relative paths are not resolved against anything; they only count as skipped.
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
                // A stop ends only this folder's walk; the outer loop still visits the remaining
                // paths and still adds files named directly.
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
        // A std::bad_alloc from the resizes in decode or from the analysis ends only this file and
        // leaves loop null.
        try
        {
            if (auto decoded = decode (file, limits, bytesLeft, shouldStop))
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

    // Natural comparison puts "loop2" before "loop10"; equal names from different folders fall
    // back to the full path, so the result does not depend on discovery order.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) {
        const int byName = a.name.compareNatural (b.name);
        return byName != 0 ? byName < 0 : a.file.getFullPathName() < b.file.getFullPathName();
    });
    auto list = std::make_shared<FeedList>();
    // Loops and paths are appended in one pass, so files[i] names the source of list[i].
    for (auto& entry : entries)
    {
        list->push_back (std::move (entry.loop));
        result.files.add (entry.file.getFullPathName());
    }
    result.list = std::move (list);
    return result;
}
} // namespace drv
