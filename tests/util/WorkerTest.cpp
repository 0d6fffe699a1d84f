#include "util/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// A job as a loaded machine runs it: it polls its stop, but once stopped it
// takes `lag` more to return.
drv::Worker::Job slowToStop (std::promise<void>& started, std::atomic<bool>& finished,
                             std::chrono::milliseconds lag)
{
    return [&started, &finished, lag] (const std::atomic<bool>& stopping) {
        started.set_value();
        while (! stopping.load())
            std::this_thread::sleep_for (5ms);
        std::this_thread::sleep_for (lag);
        finished = true;
    };
}
} // namespace

// A loaded machine may leave a stopping job unscheduled for a long time. The
// job here takes 1.5 s to return after its stop, three times the limit after
// which a thread pool kills a thread (and with it the host). Destruction must
// wait for it and drop the job queued behind it.
TEST (Worker, DestructionWaitsForASlowRunningJobAndDropsTheQueuedOnes)
{
    std::atomic<bool> finished { false }, laterJobRan { false };
    std::promise<void> started;
    {
        drv::Worker worker;
        ASSERT_TRUE (worker.add (slowToStop (started, finished, 1500ms)));
        ASSERT_TRUE (worker.add ([&] (const std::atomic<bool>&) { laterJobRan = true; }));
        started.get_future().wait();
    }
    EXPECT_TRUE (finished.load());
    EXPECT_FALSE (laterJobRan.load());
}

TEST (Worker, RunsJobsInOrderAndStopsCleanlyWhenIdleOrNeverUsed)
{
    {
        drv::Worker unused; // never started a thread; nothing to wait for
    }

    std::vector<int> order;
    std::promise<void> lastDone;
    drv::Worker worker;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (worker.add ([&, i] (const std::atomic<bool>&) {
            order.push_back (i);
            if (i == 2)
                lastDone.set_value();
        }));
    lastDone.get_future().wait();
    worker.stop(); // idle now
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));

    // Once stopped it takes nothing more, and stopping again returns at once.
    bool ran = false;
    EXPECT_FALSE (worker.add ([&] (const std::atomic<bool>&) { ran = true; }));
    worker.stop();
    EXPECT_FALSE (ran);
}

// The owner and another thread stopping at the same moment (a host tearing the
// plug-in down while an earlier stop is under way): both return, after the job.
TEST (Worker, TwoThreadsStoppingAtOnceBothWaitForTheJob)
{
    std::atomic<bool> finished { false };
    std::promise<void> started;
    drv::Worker worker;
    ASSERT_TRUE (worker.add (slowToStop (started, finished, 200ms)));
    started.get_future().wait();
    std::atomic<bool> otherSawFinished { false };
    std::thread other ([&] {
        worker.stop();
        otherSawFinished = finished.load();
    });
    worker.stop();
    EXPECT_TRUE (finished.load());
    other.join();
    EXPECT_TRUE (otherSawFinished.load());
}
