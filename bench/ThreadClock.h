#pragma once
// CPU time of the calling thread: on a shared machine the other processes do
// not count against (or show up as spikes of) whatever is being measured.

#include <chrono>
#include <ctime>

namespace benchclock
{
inline double threadSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
#else
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}
} // namespace benchclock
