#pragma once
// drv::Worker: one background thread that runs loading and analysis jobs in
// the order they come.
//
// Every job is handed a stop flag and must poll it between bounded pieces of
// work. stop() (the destructor too) raises the flag, drops the jobs still
// waiting and waits for the running one to return, however long a loaded
// machine takes to schedule it: a thread is never cancelled, because a
// cancelled thread takes the whole host process down with it.
//
// Plain C++: the thread starts with the first job, so an instance that never
// loads anything costs no thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace drv
{
class Worker
{
public:
    using Job = std::function<void (const std::atomic<bool>& stopping)>;

    Worker() = default;
    ~Worker() { stop(); }
    Worker (const Worker&) = delete;
    Worker& operator= (const Worker&) = delete;

    // Queues a job. False, and the job dropped, once stop() has begun or when
    // the system refuses a thread.
    bool add (Job job);
    // Raises the stop flag, drops waiting jobs and returns once the running
    // job has returned and the thread has ended. Later calls return at once.
    void stop();

private:
    void run();

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::atomic<bool> stopping { false };
    std::thread thread;
    std::mutex joinLock; // two callers of stop() at once cannot both join
};
} // namespace drv
