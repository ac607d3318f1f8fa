/*
 * Replaces C library entry points with wrappers that bump a counter and then pass the call on to
 * the real function. A wrapper counts only when the calling thread is the one named to watchThread
 * and the watch is on. Allocation wrappers reach glibc through its second names, while locks and
 * waits go through pointers that next() looks up and caches. A test calls watchThread, lets the
 * thread work, calls stopWatching and then reads watchedCounts.
 */
#include "tests/tools/support/RealtimeWatch.h"

#include <dlfcn.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPOOLCRAFT_WATCH_AVAILABLE 0
#else
#define SPOOLCRAFT_WATCH_AVAILABLE 1
#endif

namespace spoolcraft::testing {
namespace {

// Read on every call from every thread: relaxed loads, published with release by the test
// thread before it starts what it watches.
std::atomic<bool> gWatching{false};
std::atomic<pthread_t> gWatched{};
std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gLocks{0};
std::atomic<uint64_t> gWaits{0};

// The acquire load pairs with the release store in watchThread: a thread that sees the flag raised
// also sees the gWatched stored before it, so a relaxed load is enough there.
bool onWatchedThread() {
    return gWatching.load(std::memory_order_acquire) &&
           pthread_equal(pthread_self(), gWatched.load(std::memory_order_relaxed)) != 0;
}

// Runs inside malloc and pthread_mutex_lock themselves, so it must neither allocate nor lock, or
// it would call itself without end.
void count(std::atomic<uint64_t>& counter) {
    if (onWatchedThread()) counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool realtimeWatchAvailable() { return SPOOLCRAFT_WATCH_AVAILABLE != 0; }

// The flag goes up last, after the counters are cleared and the thread is stored; raised earlier,
// it could match calls against the previous thread.
void watchThread(pthread_t thread) {
    gAllocations.store(0);
    gLocks.store(0);
    gWaits.store(0);
    gWatched.store(thread, std::memory_order_relaxed);
    gWatching.store(true, std::memory_order_release);
}

// Leaves the counters alone, so the totals can still be read until the next watchThread clears
// them.
void stopWatching() { gWatching.store(false, std::memory_order_release); }

RealtimeCounts watchedCounts() { return {gAllocations.load(), gLocks.load(), gWaits.load()}; }

}  // namespace spoolcraft::testing

#if SPOOLCRAFT_WATCH_AVAILABLE

using spoolcraft::testing::count;
using spoolcraft::testing::gAllocations;
using spoolcraft::testing::gLocks;
using spoolcraft::testing::gWaits;

// glibc's own allocator under its exported second names.
extern "C" {
// The allocation wrappers call these directly and not through next(), because dlsym may allocate
// and would then re-enter malloc before the pointer was cached.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// The next definition of a C library function; looked up on first use, which the test
// thread makes before it watches anything.
// The condition functions come in two versions; the current one is asked for by name.
template <typename Function>
Function next(const char* name, std::atomic<Function>& cache, const char* version = nullptr) {
    Function function = cache.load(std::memory_order_acquire);
    if (function == nullptr) {
        // RTLD_NEXT skips the definitions in this executable; a plain lookup could find the
        // wrapper itself and recurse. Two threads arriving here together store the same pointer,
        // so the race does no harm.
        void* found = version != nullptr ? ::dlvsym(RTLD_NEXT, name, version) : ::dlsym(RTLD_NEXT, name);
        function = reinterpret_cast<Function>(found);
        cache.store(function, std::memory_order_release);
    }
    return function;
}

using MutexLock = int (*)(pthread_mutex_t*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using NanoSleep = int (*)(const timespec*, timespec*);
using ClockNanoSleep = int (*)(clockid_t, int, const timespec*, timespec*);
using SemWait = int (*)(sem_t*);
using SemTimedWait = int (*)(sem_t*, const timespec*);

// Constant-initialised to null, so the wrappers already work when a library's start-up code calls
// them before this file's dynamic initialisation.
std::atomic<MutexLock> gMutexLock{nullptr};
std::atomic<CondWait> gCondWait{nullptr};
std::atomic<CondTimedWait> gCondTimedWait{nullptr};
std::atomic<NanoSleep> gNanoSleep{nullptr};
std::atomic<ClockNanoSleep> gClockNanoSleep{nullptr};
std::atomic<SemWait> gSemWait{nullptr};
std::atomic<SemTimedWait> gSemTimedWait{nullptr};

}  // namespace

extern "C" {

void* malloc(size_t size) {
    count(gAllocations);
    return __libc_malloc(size);
}
void* calloc(size_t number, size_t size) {
    count(gAllocations);
    return __libc_calloc(number, size);
}
// Counts once per call, whether the block grows in place or moves.
void* realloc(void* pointer, size_t size) {
    count(gAllocations);
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    count(gAllocations);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count(gAllocations);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count(gAllocations);
    void* pointer = __libc_memalign(alignment, size);
    // The error is the return value, as posix_memalign callers expect, and *out stays untouched.
    if (pointer == nullptr) return 12;  // ENOMEM
    *out = pointer;
    return 0;
}
// Freeing takes the allocator's locks too.
void free(void* pointer) {
    // Freeing null does nothing in the allocator, so it is not counted.
    if (pointer != nullptr) count(gAllocations);
    __libc_free(pointer);
}

// Counted before the attempt, so an uncontended lock counts as much as one that blocks.
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    count(gLocks);
    return next("pthread_mutex_lock", gMutexLock)(mutex);
}
int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    count(gWaits);
    return next("pthread_cond_wait", gCondWait, "GLIBC_2.3.2")(condition, mutex);
}
int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until) {
    count(gWaits);
    return next("pthread_cond_timedwait", gCondTimedWait, "GLIBC_2.3.2")(condition, mutex, until);
}
int nanosleep(const timespec* duration, timespec* remaining) {
    count(gWaits);
    return next("nanosleep", gNanoSleep)(duration, remaining);
}
int clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* remaining) {
    count(gWaits);
    return next("clock_nanosleep", gClockNanoSleep)(clock, flags, until, remaining);
}
// Counts even when the semaphore is available and the call returns at once.
int sem_wait(sem_t* semaphore) {
    count(gWaits);
    return next("sem_wait", gSemWait)(semaphore);
}
int sem_timedwait(sem_t* semaphore, const timespec* until) {
    count(gWaits);
    return next("sem_timedwait", gSemTimedWait)(semaphore, until);
}

}  // extern "C"

#endif
