/*
 * Turns a selection of the GULD recording into a WAV file. keptPart clips the selection to the
 * frames the ring still holds, exportGuldWav names the file from the product and the current time,
 * and writeGuldWavFile runs the frame writer through writeThenRename. writeThenRename writes a
 * hidden ".part" sibling and renames it over the target only once it is complete. guldFolder and
 * guldFileName supply the place and the name, defaultLaneName the MIDI lane names, and every
 * failure comes back as a short Swedish reason in GuldExport.
 */
#include "guld/GuldExport.h"

#include "guld/GuldWav.h"
#include "platform/MusicFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace trb
{
namespace
{
// Replaces `to` in one step, so an earlier file of that name stays whole until
// the new one is complete.
bool renameOver (const juce::File& from, const juce::File& to)
{
    // The error_code overload reports a failed rename here instead of throwing.
    std::error_code error;
    std::filesystem::rename (std::filesystem::u8path (from.getFullPathName().toStdString()),
                             std::filesystem::u8path (to.getFullPathName().toStdString()), error);
    return ! error;
}
} // namespace

juce::File guldFolder (const juce::String& productName)
{
    const auto folder = platform::userMusicFolder().getChildFile ("Zandrek").getChildFile (productName + " GULD");
    folder.createDirectory();
    return folder;
}

juce::String defaultLaneName (int lane)
{
    // Lanes count from 0, so lane 0 is shown as track 1.
    return juce::String (juce::CharPointer_UTF8 ("Spår ")) + juce::String (lane + 1);
}

juce::String guldFileName (const juce::String& productName, juce::Time when, const juce::String& extension)
{
    // Dots rather than colons in the time keep the name valid on file systems that reject colons.
    return productName + " GULD " + when.formatted ("%Y-%m-%d %H.%M.%S") + extension;
}

FrameRange keptPart (const GuldRecorder& recorder, uint64_t selStart, uint64_t selEnd)
{
    // The count is read once, so both bounds below come from one moment while the audio thread
    // goes on writing.
    const uint64_t written = recorder.written.load (std::memory_order_acquire);
    if (recorder.capacity == 0)
        return {};
    // Before the ring has lapped, every frame from 0 is kept. With capacity 1000 and written 2500,
    // oldest is 1500, and a selection 1200 … 1800 clips to 1500 … 1800.
    const uint64_t oldest = written > recorder.capacity ? written - recorder.capacity : 0;
    return { std::max (selStart, oldest), std::min (selEnd, written) };
}

GuldExport writeThenRename (const juce::File& target, const std::function<bool (const juce::File& temp)>& write)
{
    if (! target.getParentDirectory().isDirectory())
        return { {}, "Sparmappen kan inte skapas" };

    // The temporary file sits in the target's own folder, so the rename never has to cross file
    // systems.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + ".part");
    // A leftover from an earlier failed attempt is cleared first, so existsAsFile below tells only
    // about this attempt.
    temp.deleteFile();
    const bool complete = write (temp);
    if (complete && renameOver (temp, target))
        return { target, {} };

    // A temporary file that never appeared means the folder refused it; one that
    // did but is not complete ran out of room (or the disk failed under it).
    const bool opened = temp.existsAsFile();
    // The temporary file goes on every failure path, including a complete file whose rename
    // failed.
    temp.deleteFile();
    if (! opened)
        return { {}, "Kan inte skriva i sparmappen" };
    return { {}, complete ? "Filen kunde inte sparas" : juce::CharPointer_UTF8 ("Filen blev inte klar – är disken full?") };
}

GuldExport writeGuldWavFile (const GuldRecorder& recorder, FrameRange frames, const juce::File& file)
{
    // An empty range returns neither file nor reason, so nothing is created on disk.
    if (frames.size() == 0)
        return {};
    // The lambda runs synchronously inside writeThenRename, so capturing by reference is enough.
    return writeThenRename (file, [&] (const juce::File& temp) {
        return writeGuldWav (recorder, frames.first, frames.end, temp);
    });
}

GuldExport exportGuldWav (const GuldRecorder& recorder, uint64_t selStart, uint64_t selEnd,
                          const juce::File& folder, const juce::String& productName)
{
    const auto frames = keptPart (recorder, selStart, selEnd);
    if (frames.size() == 0)
        return {};
    const auto name = guldFileName (productName, juce::Time::getCurrentTime(), ".wav");
    return writeGuldWavFile (recorder, frames, folder.getChildFile (name));
}
} // namespace trb
