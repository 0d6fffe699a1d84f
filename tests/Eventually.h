#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testwait
{
// Polls until the condition holds or the time is up; asynchronous work is
// waited for by its result, never by a fixed sleep.
inline bool eventually (const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return condition();
}
} // namespace testwait
