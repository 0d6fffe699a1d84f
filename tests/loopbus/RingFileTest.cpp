#include "core/PluginProcessor.h"
#include "loopbus/LoopBusWriter.h"
#include "loopbus/RingFile.h"
#include "loopbus/RingLayout.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace ring = drv::ring;
using testfiles::TempFolder;

juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Every header carries the magic, the 1 and zeros; every ring byte is zero.
void expectFreshFile (const juce::File& file)
{
    const auto data = contents (file);
    ASSERT_EQ (data.getSize(), ring::fileBytes);
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    for (int c = 0; c < ring::numSlots; ++c)
    {
        const uint8_t* s = bytes + c * ring::slotBytes;
        EXPECT_EQ (std::memcmp (s, "NLRK\x01\0\0\0", 8), 0) << c;
        uint64_t nonZero = 0;
        for (uint64_t b = 8; b < ring::slotBytes; ++b)
            nonZero += s[b] != 0;
        EXPECT_EQ (nonZero, 0u) << c;
    }
}

void setChoice (DravelProcessor& p, const char* id, int index)
{
    auto* param = dynamic_cast<juce::AudioParameterChoice*> (p.parameterTree().getParameter (id));
    ASSERT_NE (param, nullptr);
    *param = index;
}

TEST (RingFile, CreatesTheFolderChainAndAFreshFile)
{
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("Zandrek/Krullan/krullan.ring");
    drv::LoopBusWriter writer;
    writer.attach (drv::openRingFile (file));
    EXPECT_TRUE (writer.ready());
    expectFreshFile (file);
}

TEST (RingFile, WrongSizedFilesAreReplaced)
{
    for (const auto size : { uint64_t { 1000 }, ring::fileBytes + 1, uint64_t { 0 } })
    {
        TempFolder temp;
        const auto file = temp.dir.getChildFile ("krullan.ring");
        juce::MemoryBlock junk (static_cast<size_t> (size));
        junk.fillWith (0xAB);
        ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));

        drv::LoopBusWriter writer;
        writer.attach (drv::openRingFile (file));
        EXPECT_TRUE (writer.ready()) << size;
        expectFreshFile (file);
    }
}

TEST (RingFile, SlotsCarryOnAcrossRuns)
{
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("krullan.ring");
    {
        drv::LoopBusWriter earlier;
        earlier.attach (drv::openRingFile (file));
        ASSERT_TRUE (earlier.ready());
        // Stands in for a long earlier session on channel 3.
        auto mapping = drv::openRingFile (file);
        ring::storeFramesWritten (ring::slot (mapping->data(), 2), 1234567);
    }

    drv::LoopBusWriter writer;
    writer.attach (drv::openRingFile (file));
    writer.prepare (48000.0);
    writer.beginBlock (2, 48000.0, 1.0f);
    writer.write (0.25f, -0.75f);
    writer.endBlock (777);

    const auto data = contents (file);
    const auto* s = static_cast<const uint8_t*> (data.getData()) + 2 * ring::slotBytes;
    EXPECT_EQ (ring::framesWritten (s), 1234568u);
    EXPECT_EQ (ring::heartbeatMs (s), 777);
    float pair[2] {};
    std::memcpy (pair, s + 64 + 274567 * 8, sizeof (pair));
    EXPECT_EQ (pair[0], 0.25f);
    EXPECT_EQ (pair[1], -0.75f);
}

mode_t permissions (const juce::File& file)
{
    struct stat status {};
    ::lstat (file.getFullPathName().toRawUTF8(), &status);
    return status.st_mode & 07777;
}

void setPermissions (const juce::File& file, mode_t mode)
{
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0) << file.getFullPathName();
}

// Under the usual umask a fresh ring and its folders would be 0644 and 0755,
// and an earlier version left them so: every way in ends with the ring 0600
// and its folder 0700, and a ring of the right size keeps every byte.
TEST (RingFile, RingAndFolderAreTheOwnersOnly)
{
    const mode_t oldMask = ::umask (022);
    TempFolder temp;

    const auto fresh = temp.dir.getChildFile ("Zandrek/Krullan/krullan.ring");
    ASSERT_NE (drv::openRingFile (fresh), nullptr);
    EXPECT_EQ (permissions (fresh), 0600u);
    EXPECT_EQ (permissions (fresh.getParentDirectory()), 0700u);
    EXPECT_EQ (permissions (fresh.getParentDirectory().getParentDirectory()), 0700u);

    struct Found
    {
        const char* name;
        uint64_t size;
        mode_t file, folder;
    };
    for (const auto& found : { Found { "kept", ring::fileBytes, 0644, 0755 },
                               Found { "everyone's", ring::fileBytes, 0666, 0777 },
                               Found { "owner's already", ring::fileBytes, 0600, 0700 },
                               Found { "wrong size", 1000, 0644, 0755 } })
    {
        const auto folder = temp.dir.getChildFile (found.name);
        const auto file = folder.getChildFile ("krullan.ring");
        ASSERT_TRUE (folder.createDirectory());
        juce::MemoryBlock session (static_cast<size_t> (found.size));
        if (found.size == ring::fileBytes)
        {
            drv::LoopBusWriter earlier;
            earlier.attach (drv::openRingFile (file));
            earlier.prepare (48000.0);
            earlier.beginBlock (1, 48000.0, 1.0f);
            earlier.write (0.25f, -0.75f);
            earlier.endBlock (777);
            session = contents (file);
        }
        else
            ASSERT_TRUE (file.replaceWithData (session.getData(), session.getSize()));
        setPermissions (file, found.file);
        setPermissions (folder, found.folder);

        drv::LoopBusWriter writer;
        writer.attach (drv::openRingFile (file));
        EXPECT_TRUE (writer.ready()) << found.name;
        EXPECT_EQ (permissions (file), 0600u) << found.name;
        EXPECT_EQ (permissions (folder), 0700u) << found.name;
        if (found.size == ring::fileBytes)
            EXPECT_EQ (contents (file), session) << found.name;
        else
            expectFreshFile (file);
    }
    ::umask (oldMask);
}

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define DRAVEL_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define DRAVEL_ASAN 1
#endif

#if defined(RUSAGE_THREAD)
long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The writer's first second on every channel stores into pages this mapping
// has never written: attaching mapped them already, so the audio thread takes
// no page fault. The same stores into a mapping that was only initialised
// show the faults the count would otherwise see (94 pages per slot; tens of
// faults, as the kernel maps several pages per fault).
TEST (RingFile, WritingIntoAFreshlyAttachedRingTakesNoPageFault)
{
#if DRAVEL_ASAN
    // Every checked store also reads the sanitizer's shadow of the mapping,
    // whose pages fault in on first use: the count says nothing there.
    GTEST_SKIP() << "page faults are not countable under AddressSanitizer";
#endif
    TempFolder temp;
    constexpr int frames = 48000;
    const std::vector<float> left (frames, 0.5f), right (frames, -0.5f);

    auto unattached = drv::openRingFile (temp.dir.getChildFile ("other.ring"));
    ASSERT_NE (unattached, nullptr);
    ASSERT_TRUE (ring::initialiseSlots (unattached->data(), unattached->size()));
    const long beforeUnattached = minorFaultsOfThisThread();
    for (int c = 0; c < ring::numSlots; ++c)
        for (int f = 0; f < frames; f += 512)
            ring::entry (ring::slot (unattached->data(), c), static_cast<uint64_t> (f))[0] = 0.5f;
    const long unattachedFaults = minorFaultsOfThisThread() - beforeUnattached;

    drv::LoopBusWriter writer;
    writer.attach (drv::openRingFile (temp.dir.getChildFile ("krullan.ring")));
    ASSERT_TRUE (writer.ready());
    writer.prepare (48000.0);
    const long before = minorFaultsOfThisThread();
    for (int c = 0; c < ring::numSlots; ++c)
    {
        writer.beginBlock (c, 48000.0, 1.0f);
        writer.writeBlock (left.data(), right.data(), frames);
        writer.endBlock (2);
    }
    const long faults = minorFaultsOfThisThread() - before;
    EXPECT_GT (unattachedFaults, 2 * ring::numSlots);
    // A page the kernel writes back to disk at that moment is write-protected
    // again and faults once more: a couple are tolerated, not a page per 512 frames.
    EXPECT_LE (faults, 2);
}
#endif

TEST (RingFile, UnusablePlacesGiveNoMapping)
{
    TempFolder temp;
    const auto plain = temp.dir.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("not a folder"));
    const auto folderInTheWay = temp.dir.getChildFile ("krullan.ring");
    ASSERT_TRUE (folderInTheWay.createDirectory());

    for (const auto& file : { plain.getChildFile ("Krullan/krullan.ring"), folderInTheWay })
    {
        auto mapping = drv::openRingFile (file);
        EXPECT_EQ (mapping, nullptr) << file.getFullPathName();
        drv::LoopBusWriter writer;
        writer.attach (std::move (mapping));
        EXPECT_FALSE (writer.ready());
    }
    EXPECT_TRUE (folderInTheWay.isDirectory());
}

// Another process may have the old file mapped: it must keep a whole file
// (cut short under its mapping, its next write dies of SIGBUS). A second name
// for the old file shows what such a process still sees.
TEST (RingFile, AWrongSizedFileIsReplacedNeverCutShort)
{
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("krullan.ring");
    const auto otherName = temp.dir.getChildFile ("held-by-another-process");
    juce::MemoryBlock old (ring::fileBytes + 4096);
    old.fillWith (0x5A);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), otherName.getFullPathName().toRawUTF8()), 0);

    drv::LoopBusWriter writer;
    writer.attach (drv::openRingFile (file));
    EXPECT_TRUE (writer.ready());
    expectFreshFile (file);
    EXPECT_EQ (contents (otherName), old);
    EXPECT_EQ (temp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2); // no leftovers
}

// A symbolic link at the ring's place is not followed (its target would be
// overwritten with the ring), and a FIFO there is neither waited on nor replaced.
TEST (RingFile, LinksAndFifosAreRefusedUntouched)
{
    TempFolder temp;
    const auto victim = temp.dir.getChildFile ("precious.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    juce::MemoryBlock ringSized (ring::fileBytes);
    ringSized.fillWith (0x11);
    const auto ringSizedVictim = temp.dir.getChildFile ("precious.ring");
    ASSERT_TRUE (ringSizedVictim.replaceWithData (ringSized.getData(), ringSized.getSize()));

    for (const auto& target : { victim, ringSizedVictim })
    {
        const auto link = temp.dir.getChildFile ("link-" + target.getFileName());
        ASSERT_TRUE (target.createSymbolicLink (link, true));
        EXPECT_EQ (drv::openRingFile (link), nullptr) << target.getFileName();
        EXPECT_TRUE (link.isSymbolicLink());
    }
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_EQ (contents (ringSizedVictim), ringSized);

    const auto fifo = temp.dir.getChildFile ("fifo.ring");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    auto opening = std::async (std::launch::async, [&] { return drv::openRingFile (fifo); });
    const bool returned = opening.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! returned)
    {
        // Drain what a writer stuck on the FIFO pushes, so the test ends.
        juce::FileInputStream drain (fifo);
        char buffer[65536];
        while (opening.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
            drain.read (buffer, sizeof (buffer));
    }
    EXPECT_TRUE (returned);
    EXPECT_EQ (opening.get(), nullptr);
    struct stat status;
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
}

TEST (RingFile, ProcessorOpensTheUsersRingOnce)
{
    // The test runner gives the whole run a temporary HOME (app_main.cpp).
    const juce::File home (juce::String (std::getenv ("HOME")));
    const auto file = drv::defaultRingFile();
    ASSERT_TRUE (file.isAChildOf (home)) << file.getFullPathName();
#if JUCE_LINUX
    EXPECT_EQ (file, home.getChildFile (".config/Zandrek/Krullan/krullan.ring"));
#endif
    file.getParentDirectory().deleteRecursively();

    DravelProcessor p;
    setChoice (p, "guldmin", 0);
    p.prepareToPlay (44100.0, 512);
    auto& engine = p.getEngine();
    EXPECT_TRUE (engine.loopBus.ready());
    EXPECT_EQ (engine.loopBus.channel(), 0);
    EXPECT_DOUBLE_EQ (engine.loopBus.step(), 48000.0 / 44100.0);
    expectFreshFile (file);

    // A re-prepare keeps the mapping it has: a file removed meanwhile is not
    // recreated, and the step follows the new rate.
    ASSERT_TRUE (file.deleteFile());
    p.prepareToPlay (22050.0, 512);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (engine.loopBus.ready());
    EXPECT_DOUBLE_EQ (engine.loopBus.step(), 48000.0 / 22050.0);
}

TEST (RingFile, ProcessorKeepsTheRecordingAcrossAnEqualPrepare)
{
    DravelProcessor p;
    setChoice (p, "guldmin", 0);
    p.prepareToPlay (44100.0, 512);
    const auto& recorder = p.getEngine().recorder;
    EXPECT_EQ (recorder.capacity, 13229056u);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.3f * std::sin (0.05f * static_cast<float> (block * 512 + i)));
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        p.processBlock (buffer, midi);
    }
    EXPECT_EQ (recorder.written.load(), 2048u); // no play head counts as running

    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (recorder.written.load(), 2048u);

    setChoice (p, "guldmin", 1);
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (recorder.written.load(), 0u);
    EXPECT_EQ (recorder.capacity, 26459136u); // ten minutes in whole blocks
}
} // namespace
