/*
 * Replaces the C allocation, mutex-lock, sleep and wait functions with wrappers that count a call
 * and then hand it to the C library. Two counts run independently: a thread-local switch feeds one
 * total of allocation and lock calls, and a watched thread id feeds a counter per kind, waits
 * included. Allocation wrappers reach glibc through its __libc_ names, the others through pointers
 * looked up at start-up. A caller starts a count, which zeroes it, runs the code in question and
 * then stops it. Under the address or thread sanitizer the wrappers are left out and starting or
 * stopping does nothing.
 */
#include "tests/framework/CountingAllocator.h"

// The sanitizers bring their own allocator; counting then is not possible.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPOOLCRAFT_COUNTING 0
#else
#define SPOOLCRAFT_COUNTING 1
#endif

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#if SPOOLCRAFT_COUNTING

extern "C" {
// These names are linked directly and need no lookup. A dlsym call may itself allocate, which
// would lead from inside malloc back into malloc.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// Only its own thread reads or writes this switch, so it needs no atomic. The total below is
// shared by the whole program, so two threads counting at once would mix their calls.
thread_local bool tCounting = false;
std::atomic<size_t> gCount{0};

// The other thread's counts. The watched id is published (release) before the flag.
enum Kind { kAllocation, kLock, kWait, kKinds };
std::atomic<bool> gWatching{false};
std::atomic<pthread_t> gWatched{};
// kKinds stands last in the enum and so equals the number of kinds before it; a new kind has to go
// in front of it.
std::atomic<size_t> gThreadCounts[kKinds];

using MutexLock = int (*)(pthread_mutex_t*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using NanoSleep = int (*)(const timespec*, timespec*);
using ClockNanoSleep = int (*)(clockid_t, int, const timespec*, timespec*);
using MicroSleep = int (*)(useconds_t);
using SemWait = int (*)(sem_t*);
using SemTimedWait = int (*)(sem_t*, const timespec*);
// The slots are null by constant initialization, before any code runs. A pointer stored by an
// early call is therefore not overwritten later.
MutexLock gRealMutexLock = nullptr;
CondWait gRealCondWait = nullptr;
CondTimedWait gRealCondTimedWait = nullptr;
NanoSleep gRealNanoSleep = nullptr;
ClockNanoSleep gRealClockNanoSleep = nullptr;
MicroSleep gRealMicroSleep = nullptr;
SemWait gRealSemWait = nullptr;
SemTimedWait gRealSemTimedWait = nullptr;

// The condition functions have an old and a current version; a plain lookup gives the
// current one, asked for by its version where the old one exists too.
void* nextCondition(const char* name) {
#if defined(__x86_64__)
    return dlvsym(RTLD_NEXT, name, "GLIBC_2.3.2");
#else
    return dlsym(RTLD_NEXT, name);
#endif
}

// RTLD_NEXT searches only the objects after this one, so it finds the library's function. A search
// from the start could return the wrapper itself, which would then call itself without end.
void* nextFunction(const char* name) { return dlsym(RTLD_NEXT, name); }

// A call made by a library's own start-up, before this program's, finds the function itself.
template <typename Function>
Function resolved(Function& slot, const char* name, void* (*lookup)(const char*) = nextFunction) {
    if (slot == nullptr) slot = reinterpret_cast<Function>(lookup(name));
    return slot;
}

// Resolved before main, while nothing counts.
[[maybe_unused]] const bool gResolved = [] {
    // The type is deduced from the slot alone and nothing compares it with the name, so each pair
    // has to be matched by hand.
    resolved(gRealMutexLock, "pthread_mutex_lock");
    resolved(gRealCondWait, "pthread_cond_wait", nextCondition);
    resolved(gRealCondTimedWait, "pthread_cond_timedwait", nextCondition);
    resolved(gRealNanoSleep, "nanosleep");
    resolved(gRealClockNanoSleep, "clock_nanosleep");
    resolved(gRealMicroSleep, "usleep");
    resolved(gRealSemWait, "sem_wait");
    resolved(gRealSemTimedWait, "sem_timedwait");
    return true;
}();

inline void countOnWatchedThread(Kind kind) {
    // The acquire pairs with the release in startCountingThread: a thread that sees the flag set
    // also sees the id and the zeroed counters written before it.
    if (gWatching.load(std::memory_order_acquire) &&
        pthread_equal(pthread_self(), gWatched.load(std::memory_order_relaxed)) != 0) {
        gThreadCounts[kind].fetch_add(1, std::memory_order_relaxed);
    }
}

inline void count(Kind kind = kAllocation) {
    // This total does not tell kinds apart: one malloc and one mutex lock make 2. A thread that is
    // both counting and watched has the call added to both counts.
    if (tCounting) gCount.fetch_add(1, std::memory_order_relaxed);
    countOnWatchedThread(kind);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}

void* realloc(void* pointer, size_t size) {
    // One realloc is one call, whether or not the block moves.
    count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    // Freeing null does nothing and is not counted. Other frees count as allocations, so a malloc
    // with its free gives 2.
    if (pointer) count();
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    count();
    // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
    // pointers 24 passes the first test but 24 & 23 is 16, so it is refused, while 16 & 15 is 0.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    // Null is an accepted result for size 0. On either error the caller's pointer is left as it
    // was, and the code is returned instead of being put in errno.
    if (!pointer && size != 0) return ENOMEM;
    *out = pointer;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    count(kLock);
    return resolved(gRealMutexLock, "pthread_mutex_lock")(mutex);
}

// Waits are counted on the watched thread only; the calling thread's count stays what it was.
int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    countOnWatchedThread(kWait);
    return resolved(gRealCondWait, "pthread_cond_wait", nextCondition)(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until) {
    countOnWatchedThread(kWait);
    return resolved(gRealCondTimedWait, "pthread_cond_timedwait", nextCondition)(condition, mutex, until);
}

int nanosleep(const timespec* duration, timespec* remaining) {
    countOnWatchedThread(kWait);
    return resolved(gRealNanoSleep, "nanosleep")(duration, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* remaining) {
    countOnWatchedThread(kWait);
    return resolved(gRealClockNanoSleep, "clock_nanosleep")(clock, flags, until, remaining);
}

int usleep(useconds_t microseconds) {
    countOnWatchedThread(kWait);
    return resolved(gRealMicroSleep, "usleep")(microseconds);
}

int sem_wait(sem_t* semaphore) {
    countOnWatchedThread(kWait);
    return resolved(gRealSemWait, "sem_wait")(semaphore);
}

int sem_timedwait(sem_t* semaphore, const timespec* until) {
    countOnWatchedThread(kWait);
    return resolved(gRealSemTimedWait, "sem_timedwait")(semaphore, until);
}

}  // extern "C"

#endif

namespace spoolcraft::testing {

bool countingAvailable() { return SPOOLCRAFT_COUNTING != 0; }

#if SPOOLCRAFT_COUNTING

void startCounting() {
    // Zeroed before the switch goes on, so that calls made after it are not wiped out.
    gCount.store(0, std::memory_order_relaxed);
    tCounting = true;
}

size_t stopCounting() {
    // The switch belongs to the calling thread, so stopping has to happen on the thread that
    // started.
    tCounting = false;
    return gCount.load(std::memory_order_relaxed);
}

void startCountingThread(pthread_t thread) {
    for (auto& counter : gThreadCounts) counter.store(0, std::memory_order_relaxed);
    gWatched.store(thread, std::memory_order_relaxed);
    // Set last: once the flag is visible the watched thread may count at any moment, and it needs
    // the new id and cleared counters by then.
    gWatching.store(true, std::memory_order_release);
}

ThreadCounts stopCountingThread() {
    gWatching.store(false, std::memory_order_release);
    // The values follow the field order of ThreadCounts: allocations, locks, waits.
    return {gThreadCounts[kAllocation].load(), gThreadCounts[kLock].load(), gThreadCounts[kWait].load()};
}
#else
void startCounting() {}
size_t stopCounting() { return 0; }
void startCountingThread(pthread_t) {}
ThreadCounts stopCountingThread() { return {}; }
#endif

}  // namespace spoolcraft::testing
