#pragma once
// Instructions retired by the calling thread in user space, from the
// kernel's hardware counter. On a shared machine the clock is noisy; this
// count is the same on every run of the same work. Linux only: elsewhere, or
// where the kernel refuses (perf_event_paranoid above 2, a virtual machine
// without the counter), `available()` is false and `why()` says so.

#include <cstdint>
#include <string>

#if defined(__linux__)
#include <cerrno>
#include <cstring>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace benchcount
{
class InstructionCounter
{
public:
    InstructionCounter()
    {
#if defined(__linux__)
        perf_event_attr attr {};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = static_cast<int> (syscall (SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (fd < 0)
            reason = std::string ("perf_event_open refused the instruction counter: ") + std::strerror (errno);
#else
        reason = "instruction counting needs Linux's perf_event_open";
#endif
    }
    ~InstructionCounter()
    {
#if defined(__linux__)
        if (fd >= 0)
            close (fd);
#endif
    }
    InstructionCounter (const InstructionCounter&) = delete;
    InstructionCounter& operator= (const InstructionCounter&) = delete;

    bool available() const { return fd >= 0; }
    const std::string& why() const { return reason; }

    // Instructions since the counter opened; 0 when unavailable.
    uint64_t now() const
    {
        uint64_t count = 0;
#if defined(__linux__)
        if (fd >= 0 && read (fd, &count, sizeof count) != static_cast<ssize_t> (sizeof count))
            count = 0;
#endif
        return count;
    }

private:
    int fd = -1;
    std::string reason;
};
} // namespace benchcount
