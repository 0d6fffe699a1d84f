#include "util/Worker.h"

#include <system_error>

namespace drv
{
bool Worker::add (Job job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopping.load())
            return false;
        if (! thread.joinable())
        {
            try
            {
                thread = std::thread ([this] { run(); });
            }
            catch (const std::system_error&)
            {
                return false; // no thread to be had: the caller reports the job as not run
            }
        }
        queue.push_back (std::move (job));
    }
    wake.notify_one();
    return true;
}

void Worker::stop()
{
    std::deque<Job> dropped;
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping.store (true);
        dropped.swap (queue);
    }
    wake.notify_one();
    // Joined without a time limit: every job polls the flag, so it returns.
    const std::lock_guard<std::mutex> joinGuard (joinLock);
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    // The dropped jobs' captures are released here, outside the queue's lock.
}

void Worker::run()
{
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return stopping.load() || ! queue.empty(); });
            if (stopping.load())
                return;
            job = std::move (queue.front());
            queue.pop_front();
        }
        job (stopping);
    }
}
} // namespace drv
