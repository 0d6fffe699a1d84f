#pragma once
// CPU time of the calling thread: on a shared machine the other processes do
// not count against (or show up as spikes of) whatever is being measured.

#include <chrono>
#include <ctime>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#endif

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

inline double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What else the calling thread went through, where the system tells: page
// faults it took, times it was preempted, and the core it runs on.
struct ThreadEvents
{
    long minorFaults = 0, majorFaults = 0, preempted = 0;

    static ThreadEvents now()
    {
        ThreadEvents e;
#if defined(RUSAGE_THREAD)
        rusage u {};
        if (getrusage (RUSAGE_THREAD, &u) == 0)
        {
            e.minorFaults = u.ru_minflt;
            e.majorFaults = u.ru_majflt;
            e.preempted = u.ru_nivcsw;
        }
#endif
        return e;
    }
    ThreadEvents operator- (const ThreadEvents& o) const
    {
        return { minorFaults - o.minorFaults, majorFaults - o.majorFaults, preempted - o.preempted };
    }
};

inline int currentCore()
{
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}
} // namespace benchclock
