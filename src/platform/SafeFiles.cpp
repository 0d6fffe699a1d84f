/*
 * Opens, creates and maps files while refusing paths that are not what the caller expects. On
 * POSIX systems every check is made on an open descriptor: openRegular keeps only regular files,
 * FdInputStream reads through such a descriptor behind a buffered stream, and PosixMapping owns an
 * mmap region. closeToOthers removes group and other permissions from what the user owns. Other
 * platforms put the framework's file calls behind the same functions, with pathKind checks in
 * place of the descriptor checks.
 */
#include "platform/SafeFiles.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/mman.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
namespace
{
// Opened without waiting (O_NONBLOCK: a FIFO with no writer returns at once),
// then kept only when fstat says regular file, so nothing can swap the path
// between the look and the open.
int openRegular (const juce::File& file, int flags, struct stat& status)
{
    // O_CLOEXEC keeps the descriptor out of any child process the program starts.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Folders, FIFOs and devices are refused here, after the open, on the object actually opened.
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; clear the flag for clarity.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

class FdInputStream final : public juce::InputStream
{
public:
    FdInputStream (int descriptor, juce::int64 length) : fd (descriptor), total (length) {}
    ~FdInputStream() override { ::close (fd); }

    // The length is the size fstat reported at open; a file that grows later does not change it.
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // The seek is made on the descriptor, so the next read starts at the new offset. Negative
        // positions are refused.
        if (newPosition < 0 || ::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        int done = 0;
        auto* dest = static_cast<char*> (destBuffer);
        while (done < maxBytesToRead)
        {
            const auto n = ::read (fd, dest + done, static_cast<size_t> (maxBytesToRead - done));
            // A read interrupted by a signal is retried. End of file or any other error ends the
            // loop with a short count.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<int> (n);
        }
        // The position advances only by the bytes actually read, so it stays in step with the
        // descriptor's offset.
        position += done;
        return done;
    }

private:
    int fd;
    juce::int64 total;
    juce::int64 position = 0;
};

class PosixMapping final : public SharedFileMapping
{
public:
    PosixMapping (void* address, uint64_t bytes) : base (address), length (bytes) {}
    // Unmaps exactly the length that was mapped; the descriptor was closed when the mapping was
    // made.
    ~PosixMapping() override { ::munmap (base, static_cast<size_t> (length)); }
    uint8_t* data() const noexcept override { return static_cast<uint8_t*> (base); }
    uint64_t size() const noexcept override { return length; }

private:
    void* base;
    uint64_t length;
};
// Group and other permissions off a file or folder this user owns; one that
// belongs to someone else is left as it is (only its owner could change it).
void closeToOthers (int fd, const struct stat& status)
{
    constexpr mode_t others = S_IRWXG | S_IRWXO;
    // 07777 keeps the permission and special bits and drops the file-type bits, so mode 0755
    // becomes 0700.
    if (status.st_uid == ::geteuid() && (status.st_mode & others) != 0)
        ::fchmod (fd, status.st_mode & 07777 & ~others);
}

bool makeFolder (const juce::File& folder)
{
    // Creates the folder owner-only. An existing entry of any kind counts as success here; the
    // caller checks that it is a folder.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) == 0 || errno == EEXIST)
        return true;
    // Only a missing parent is handled, by creating the parents first. The root is its own parent,
    // which ends the recursion.
    if (errno != ENOENT || folder.getParentDirectory() == folder)
        return false;
    return makeFolder (folder.getParentDirectory())
           && (::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) == 0 || errno == EEXIST);
}
} // namespace

bool makeOwnerOnlyFolder (const juce::File& folder)
{
    if (! makeFolder (folder))
        return false;
    // A folder the user linked into place is followed; anything but a folder is refused.
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    // Permissions are tightened through the descriptor of the checked folder, so a link to a
    // folder tightens its target.
    const bool isFolder = ::fstat (fd, &status) == 0 && S_ISDIR (status.st_mode);
    if (isFolder)
        closeToOthers (fd, status);
    ::close (fd);
    return isFolder;
}

bool createOwnerOnlyFile (const juce::File& file)
{
    // O_EXCL with O_NOFOLLOW makes creation fail when anything, even a dangling link, is already
    // at the path. The new file gets 0600 less the umask.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}

PathKind pathKind (const juce::File& file)
{
    struct stat status;
    if (::lstat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::other;
    // lstat does not follow links, so a link reports symbolicLink whatever it points to.
    if (S_ISLNK (status.st_mode))
        return PathKind::symbolicLink;
    if (S_ISREG (status.st_mode))
        return PathKind::regularFile;
    if (S_ISDIR (status.st_mode))
        return PathKind::directory;
    return PathKind::other;
}

std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file)
{
    struct stat status;
    const int fd = openRegular (file, O_RDONLY, status);
    if (fd < 0)
        return nullptr;
    // The buffered stream owns the FdInputStream (the final true) and reads 64 KiB at a time. Its
    // length comes from the same fstat that checked the file.
    return std::make_unique<juce::BufferedInputStream> (new FdInputStream (fd, static_cast<juce::int64> (status.st_size)),
                                                        1 << 16, true);
}

std::unique_ptr<SharedFileMapping> mapRegularFile (const juce::File& file, uint64_t size, Sharing sharing)
{
    struct stat status;
    // O_NOFOLLOW refuses a link at the last path component, which the reading path follows.
    const int fd = openRegular (file, O_RDWR | O_NOFOLLOW, status);
    if (fd < 0)
        return nullptr;
    if (sharing == Sharing::ownerOnly)
        closeToOthers (fd, status);
    void* address = MAP_FAILED;
    // The file must already be exactly the requested size. Otherwise nothing is mapped and null is
    // returned, so callers size the file first.
    if (static_cast<uint64_t> (status.st_size) == size)
        address = ::mmap (nullptr, static_cast<size_t> (size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close (fd); // the mapping keeps the file
    if (address == MAP_FAILED)
        return nullptr;
    return std::make_unique<PosixMapping> (address, size);
}

#else
// Elsewhere the framework's own calls: there are no FIFOs to wait on, and the
// checks below cover what the framework can tell.
namespace
{
class FrameworkMapping final : public SharedFileMapping
{
public:
    explicit FrameworkMapping (const juce::File& file) : mapped (file, juce::MemoryMappedFile::readWrite) {}
    uint8_t* data() const noexcept override { return static_cast<uint8_t*> (mapped.getData()); }
    uint64_t size() const noexcept override { return static_cast<uint64_t> (mapped.getSize()); }

private:
    juce::MemoryMappedFile mapped;
};
} // namespace

PathKind pathKind (const juce::File& file)
{
    if (file.isSymbolicLink())
        return PathKind::symbolicLink;
    if (file.isDirectory())
        return PathKind::directory;
    if (file.existsAsFile())
        return PathKind::regularFile;
    return file.exists() ? PathKind::other : PathKind::missing;
}

std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file)
{
    // A link is accepted for reading when it leads to an existing file, as the POSIX reader
    // follows links.
    if (pathKind (file) != PathKind::regularFile && ! (file.isSymbolicLink() && file.existsAsFile()))
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    return stream;
}

bool makeOwnerOnlyFolder (const juce::File& folder)
{
    // The framework creates any missing parents; permissions are left as it sets them.
    return folder.createDirectory().wasOk();
}

bool createOwnerOnlyFile (const juce::File& file)
{
    // Fails when anything already exists at the path, as O_EXCL does on POSIX.
    return ! file.exists() && file.create().wasOk();
}

std::unique_ptr<SharedFileMapping> mapRegularFile (const juce::File& file, uint64_t size, Sharing)
{
    if (pathKind (file) != PathKind::regularFile)
        return nullptr;
    auto mapping = std::make_unique<FrameworkMapping> (file);
    // A failed mapping leaves data null. A size mismatch is refused, as on POSIX.
    if (mapping->data() == nullptr || mapping->size() != size)
        return nullptr;
    return mapping;
}
#endif
} // namespace platform
