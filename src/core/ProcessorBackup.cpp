// The backup behind "SPARA TILL SKOLM": the newest two minutes of output, taken
// from the GULD recording and left beside the ring file, where SKOLM's
// "HÄMTA DRAVEL" picks it up. The file is written under a temporary name and
// renamed into place, so SKOLM never sees half of it.

#include "core/PluginProcessor.h"

#include "guld/GuldWav.h"
#include "loopbus/RingFile.h"

#include <filesystem>
#include <system_error>

namespace
{
constexpr double backupSeconds = 120.0;
// While the ring is full the audio thread overwrites its oldest frames; one
// second of room keeps them out of the copy.
constexpr double marginSeconds = 1.0;

// Replaces `to` in one step (rename over it), unlike deleting it first.
bool renameOver (const juce::File& from, const juce::File& to)
{
    std::error_code error;
    std::filesystem::rename (std::filesystem::u8path (from.getFullPathName().toStdString()),
                             std::filesystem::u8path (to.getFullPathName().toStdString()), error);
    return ! error;
}
} // namespace

juce::File DravelProcessor::saveSkolmBackup()
{
    const auto& recorder = engine.recorder;
    const auto range = recorder.newest (static_cast<uint64_t> (backupSeconds * recorder.sampleRate),
                                        static_cast<uint64_t> (marginSeconds * recorder.sampleRate));
    if (range.size() == 0)
        return {};

    const auto target = drv::skolmBackupFile();
    const auto partial = target.getSiblingFile (target.getFileName() + ".part");
    if (! target.getParentDirectory().createDirectory()
        || ! trb::writeGuldWav (recorder, range.first, range.end, partial)
        || ! renameOver (partial, target))
    {
        partial.deleteFile();
        return {};
    }
    return target;
}
