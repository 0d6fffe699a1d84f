#include "loopbus/RingFile.h"

#include "loopbus/RingLayout.h"

namespace drv
{
namespace
{
class FileRingMapping final : public RingMapping
{
public:
    explicit FileRingMapping (const juce::File& file)
        : mapped (file, juce::MemoryMappedFile::readWrite)
    {
    }

    uint8_t* data() const noexcept override { return static_cast<uint8_t*> (mapped.getData()); }
    uint64_t size() const noexcept override { return static_cast<uint64_t> (mapped.getSize()); }

private:
    juce::MemoryMappedFile mapped;
};

bool needsRecreate (const juce::File& file)
{
    // A file whose status cannot be read reports size 0, so it lands here too.
    return ! file.existsAsFile() || static_cast<uint64_t> (file.getSize()) != ring::fileBytes;
}

// A short write (disk full) is caught afterwards: the mapping comes out too short.
void writeZeroedFile (const juce::File& file)
{
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return;
    out.setPosition (0);
    out.truncate();

    constexpr size_t chunk = 65536;
    static const char zeros[chunk] {};
    for (uint64_t done = 0; done < ring::fileBytes; done += chunk)
        if (! out.write (zeros, static_cast<size_t> (std::min<uint64_t> (chunk, ring::fileBytes - done))))
            return;
    out.flush();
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
    file.getParentDirectory().createDirectory();
    if (needsRecreate (file))
    {
        if (file.isDirectory())
            return nullptr;
        writeZeroedFile (file);
    }
    if (! file.existsAsFile())
        return nullptr;

    auto mapping = std::make_unique<FileRingMapping> (file);
    if (mapping->data() == nullptr)
        return nullptr;
    return mapping;
}
} // namespace drv
