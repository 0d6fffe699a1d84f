#pragma once
// Catching allocation and locking on the audio thread. RealtimeHooks.cpp
// replaces the global allocation functions (and, outside AddressSanitizer
// builds, malloc and its family) and the common blocking calls for its whole
// program; they count only on a thread that has switched counting on, so
// every other test in the program runs as before.

#include <string>

namespace realtime
{
struct Counts
{
    int allocations = 0; // operator new, malloc, calloc, realloc
    int frees = 0;       // operator delete, free (of a pointer, not of null)
    int locks = 0;       // mutex and rwlock locks, semaphore waits
    std::string first;   // what the first counted call was
};

// Counting on for the calling thread until stop(), which returns what was counted.
void start();
Counts stop();
// Whether malloc, free and their family are counted in this build.
bool countsMalloc();
} // namespace realtime
