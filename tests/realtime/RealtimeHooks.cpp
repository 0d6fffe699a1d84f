/*
 * Counts heap allocations, frees and lock calls made by the calling thread between realtime::start
 * and realtime::stop. It replaces the global operator new and delete, several pthread and
 * semaphore calls, and glibc's malloc, calloc, realloc and free when AddressSanitizer is off. Each
 * replacement goes through note, then hands the work to the underlying routine. The counts and the
 * counting switch are thread_local, so other threads' activity does not reach a test's tally.
 */
#include "RealtimeHooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define DRAVEL_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define DRAVEL_ASAN 1
#endif

namespace
{
thread_local bool counting = false;
thread_local realtime::Counts counts;

void note (int& counter, const char* what)
{
    if (! counting)
        return;
    // All three counters at zero means this is the run's first event, and its name becomes
    // counts.first.
    if (counts.allocations + counts.frees + counts.locks == 0)
    {
        // The name's copy may allocate: not the code under test's.
        counting = false;
        counts.first = what;
        counting = true;
    }
    ++counter;
}

// RTLD_NEXT finds the next definition of the name after this object, the library routine these
// hooks shadow.
template <typename Function>
Function real (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace realtime
{
void start()
{
    counts = {};
    counting = true;
}

Counts stop()
{
    // Switched off before counts is copied out, so the copy itself is not counted.
    counting = false;
    return counts;
}

// Under AddressSanitizer the C allocator hooks are compiled out, so only operator new is counted.
bool countsMalloc()
{
#if DRAVEL_ASAN
    return false;
#else
    return true;
#endif
}
} // namespace realtime

// C++ allocation: always.
namespace
{
void* allocate (std::size_t size)
{
    note (counts.allocations, "operator new");
    // malloc (0) may return null, so size 0 asks for one byte; a null result then means failure
    // and throws.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note (counts.allocations, "operator new");
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t align)
{
    note (counts.allocations, "operator new (aligned)");
    const auto a = static_cast<std::size_t> (align);
    // aligned_alloc wants a size that is a multiple of the alignment: 10 bytes at 16 round up to
    // 16, and 40 round up to 48.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
namespace
{
void release (void* p)
{
    // Deleting null does nothing, so it is not counted.
    if (p != nullptr)
        note (counts.frees, "operator delete");
    std::free (p);
}
} // namespace

// Every delete form funnels to free; the size and alignment arguments are not needed for it.
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }

// C allocation and release (the framework's HeapBlock uses them): glibc's
// own entry points, except where AddressSanitizer must keep malloc to itself.
#if ! DRAVEL_ASAN && defined(__GLIBC__)
extern "C"
{
// glibc's internal names for the allocator, called directly so the wrappers below do not call
// themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    note (counts.allocations, "malloc");
    return __libc_malloc (size);
}
void* calloc (std::size_t n, std::size_t size)
{
    note (counts.allocations, "calloc");
    return __libc_calloc (n, size);
}
void* realloc (void* p, std::size_t size)
{
    note (counts.allocations, "realloc");
    return __libc_realloc (p, size);
}
void free (void* p)
{
    if (p != nullptr)
        note (counts.frees, "free");
    __libc_free (p);
}
}
#endif

// Blocking calls. Each resolves the real one on first use, without a guard.
// Condition waits are left out (their versioned symbols make a wrapper
// unsafe); a wait needs its mutex locked first, which is counted.
#define DRAVEL_HOOK(name, Signature, params, args, what)                        \
    extern "C" int name params                                                  \
    {                                                                           \
        static Signature realCall = nullptr;                                    \
        note (counts.locks, what);                                              \
        if (realCall == nullptr)                                                \
            realCall = real<Signature> (#name);                                 \
        return realCall args;                                                   \
    }

using MutexCall = int (*) (pthread_mutex_t*);
using RwCall = int (*) (pthread_rwlock_t*);
using SemCall = int (*) (sem_t*);
using SemTimedCall = int (*) (sem_t*, const timespec*);

// Each hook counts first, then resolves the real routine by name once and forwards its arguments.
// trylock counts too, because any attempt to take a lock is charged.
DRAVEL_HOOK (pthread_mutex_lock, MutexCall, (pthread_mutex_t * m), (m), "pthread_mutex_lock")
DRAVEL_HOOK (pthread_mutex_trylock, MutexCall, (pthread_mutex_t * m), (m), "pthread_mutex_trylock")
DRAVEL_HOOK (pthread_rwlock_rdlock, RwCall, (pthread_rwlock_t * l), (l), "pthread_rwlock_rdlock")
DRAVEL_HOOK (pthread_rwlock_wrlock, RwCall, (pthread_rwlock_t * l), (l), "pthread_rwlock_wrlock")
DRAVEL_HOOK (sem_wait, SemCall, (sem_t * s), (s), "sem_wait")
DRAVEL_HOOK (sem_timedwait, SemTimedCall, (sem_t * s, const timespec* t), (s, t), "sem_timedwait")
