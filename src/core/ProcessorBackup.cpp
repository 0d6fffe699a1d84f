// The backup behind "SPARA TILL SKOLM": the newest two minutes of output, taken
// from the GULD recording and left beside the ring file, where SKOLM's
// "HÄMTA DRAVEL" picks it up. The file is written under a temporary name and
// renamed into place, so SKOLM never sees half of it.

#include "core/PluginProcessor.h"

#include "guld/GuldExport.h"
#include "loopbus/RingFile.h"

namespace
{
constexpr double backupSeconds = 120.0;
// While the ring is full the audio thread overwrites its oldest frames; one
// second of room keeps them out of the copy.
constexpr double marginSeconds = 1.0;
} // namespace

juce::File DravelProcessor::saveSkolmBackup()
{
    const auto& recorder = engine.recorder;
    const auto range = recorder.newest (static_cast<uint64_t> (backupSeconds * recorder.sampleRate),
                                        static_cast<uint64_t> (marginSeconds * recorder.sampleRate));
    if (range.size() == 0)
        return {};

    const auto target = drv::skolmBackupFile();
    target.getParentDirectory().createDirectory();
    return trb::writeGuldWavFile (recorder, range, target).file;
}
