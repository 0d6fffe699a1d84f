#include "loopbus/RingFile.h"

#include "loopbus/RingLayout.h"
#include "platform/SafeFiles.h"

namespace drv
{
namespace
{
class FileRingMapping final : public RingMapping
{
public:
    explicit FileRingMapping (std::unique_ptr<platform::SharedFileMapping> m) : mapped (std::move (m)) {}

    uint8_t* data() const noexcept override { return mapped->data(); }
    uint64_t size() const noexcept override { return mapped->size(); }

private:
    std::unique_ptr<platform::SharedFileMapping> mapped;
};

// Another process (SKOLM, a second DRAVEL) may have the old file mapped: cut
// short under its mapping, its next write would kill it with SIGBUS. So the
// old file is never touched; a zeroed file of the right size is written beside
// it and renamed over it, and whoever still maps the old one keeps a whole file.
bool replaceWithZeroedFile (const juce::File& file)
{
    juce::TemporaryFile fresh (file, juce::TemporaryFile::useHiddenFile);
    if (! platform::createOwnerOnlyFile (fresh.getFile()))
        return false;
    {
        juce::FileOutputStream out (fresh.getFile(), 16384);
        if (! out.openedOk())
            return false;
        constexpr size_t chunk = 65536;
        static const char zeros[chunk] {};
        for (uint64_t done = 0; done < ring::fileBytes; done += chunk)
            if (! out.write (zeros, static_cast<size_t> (std::min<uint64_t> (chunk, ring::fileBytes - done))))
                return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return fresh.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File krullanFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    base = base.getChildFile ("Application Support");
#endif
    return base.getChildFile ("Zandrek").getChildFile ("Krullan");
}

juce::File defaultRingFile()
{
    return krullanFolder().getChildFile ("krullan.ring");
}

juce::File skolmBackupFile()
{
    return krullanFolder().getChildFile ("dravel-backup.wav");
}

std::unique_ptr<RingMapping> openRingFile (const juce::File& file)
{
    // The ring carries the session's sound: only its owner may read it (the
    // reader runs as the same user), and a folder or ring left more open by
    // an earlier version is closed on the way.
    if (! platform::makeOwnerOnlyFolder (file.getParentDirectory()))
        return nullptr;
    // A symbolic link is never followed (its target would be overwritten with
    // the ring), and a folder, FIFO or device is left alone.
    const auto kind = platform::pathKind (file);
    if (kind != platform::PathKind::regularFile && kind != platform::PathKind::missing)
        return nullptr;

    auto mapping = platform::mapRegularFile (file, ring::fileBytes, platform::Sharing::ownerOnly);
    if (mapping == nullptr)
    {
        if (! replaceWithZeroedFile (file))
            return nullptr;
        mapping = platform::mapRegularFile (file, ring::fileBytes, platform::Sharing::ownerOnly);
    }
    if (mapping == nullptr)
        return nullptr;
    return std::make_unique<FileRingMapping> (std::move (mapping));
}
} // namespace drv
