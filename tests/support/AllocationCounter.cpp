/*
 * Replaces the program's allocation functions, and outside sanitizer builds also its mutex lock,
 * sleep and wait functions, with wrappers that count a call and pass it on. There are two separate
 * tallies: a thread-local one that a thread switches on for itself, and shared atomics for one
 * other thread, picked by its id. The operators new and delete count once and go straight to the
 * underlying allocator, past the malloc and free wrappers. The real lock and wait functions are
 * looked up by name before main, or at the first call if that comes earlier.
 */
#include "tests/support/AllocationCounter.h"

// The sanitizers bring their own allocator; the C level then is theirs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPOOLCRAFT_COUNT_C_LEVEL 0
#else
#define SPOOLCRAFT_COUNT_C_LEVEL 1
#endif

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if SPOOLCRAFT_COUNT_C_LEVEL
extern "C" {
// These are glibc's own entry points to its allocator. Calling them keeps the wrappers below from
// calling themselves, and needs no dlsym, which may allocate on its own account.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}
#endif

namespace {

// Plain thread-locals: each thread reads and writes only its own.
thread_local bool tCounting = false;
thread_local size_t tCount = 0;
// Set and read between the test's steps; relaxed is enough, nothing else is published by it.
std::atomic<bool> gFail{false};

inline void count() {
    if (tCounting) ++tCount;
}

#if SPOOLCRAFT_COUNT_C_LEVEL
// The other thread's counts. The watched id is published (release) before the flag.
enum Kind { kAllocation, kLock, kWait, kKinds };
std::atomic<bool> gWatching{false};
std::atomic<pthread_t> gWatched{};
// The last enumerator, kKinds, is the number of kinds, so a new kind has to go before it for this
// array to grow with it.
std::atomic<size_t> gThreadCounts[kKinds];

// The acquire load pairs with the release store in startCountingThread: a thread that sees the
// flag set also sees the new id and the zeroed counters. That is why the id itself can be read
// relaxed.
inline void countOnWatchedThread(Kind kind) {
    if (gWatching.load(std::memory_order_acquire) &&
        pthread_equal(pthread_self(), gWatched.load(std::memory_order_relaxed)) != 0) {
        gThreadCounts[kind].fetch_add(1, std::memory_order_relaxed);
    }
}
#endif

// An allocation or a free: on the calling thread's count and on the watched thread's.
inline void countAllocation() {
    count();
#if SPOOLCRAFT_COUNT_C_LEVEL
    countOnWatchedThread(kAllocation);
#endif
}

// The allocator below operator new: uncounted, so one operator new counts once.
void* rawAllocate(size_t size) {
#if SPOOLCRAFT_COUNT_C_LEVEL
    // malloc may answer null for zero bytes, but operator new must return a usable, non-null
    // pointer, so an empty request asks for one byte.
    return __libc_malloc(size == 0 ? 1 : size);
#else
    return std::malloc(size == 0 ? 1 : size);
#endif
}

// Raises a small alignment to the size of a pointer, the least the aligned allocators are
// specified for.
void* rawAllocateAligned(size_t size, size_t alignment) {
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
#if SPOOLCRAFT_COUNT_C_LEVEL
    return __libc_memalign(alignment, size == 0 ? 1 : size);
#else
    // The standard aligned_alloc expects a size that is a multiple of the alignment. For 20 bytes
    // at alignment 16 this gives (20 + 15) / 16 * 16 = 32; a size of zero becomes one full
    // alignment.
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
#endif
}

// Takes blocks from both functions above, because the underlying free accepts plain and aligned
// blocks alike.
void rawFree(void* pointer) {
#if SPOOLCRAFT_COUNT_C_LEVEL
    __libc_free(pointer);
#else
    std::free(pointer);
#endif
}

// The common path of every operator new. An alignment of 0 marks the forms without an alignment
// argument. The call is counted before the failure switch is read, so an allocation made to fail
// still shows in the tally.
void* countedNew(size_t size, size_t alignment, bool throwing) {
    countAllocation();
    if (gFail.load(std::memory_order_relaxed)) {
        if (throwing) throw std::bad_alloc();
        return nullptr;
    }
    // Only alignments above the default need the aligned allocator. Where the default is 16, a
    // request for 16 takes the plain path and one for 32 the aligned path.
    void* pointer =
        alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? rawAllocateAligned(size, alignment) : rawAllocate(size);
    if (!pointer && throwing) throw std::bad_alloc();
    return pointer;
}

// Deleting null is not counted, as it frees nothing; the free wrapper below follows the same rule.
void countedDelete(void* pointer) noexcept {
    if (pointer) countAllocation();
    rawFree(pointer);
}

#if SPOOLCRAFT_COUNT_C_LEVEL
// A C-level call: on the calling thread's count and on the watched thread's.
inline void countCLevel(Kind kind = kAllocation) {
    count();
    countOnWatchedThread(kind);
}

using MutexLock = int (*)(pthread_mutex_t*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using NanoSleep = int (*)(const timespec*, timespec*);
using ClockNanoSleep = int (*)(clockid_t, int, const timespec*, timespec*);
using MicroSleep = int (*)(useconds_t);
using SemWait = int (*)(sem_t*);
using SemTimedWait = int (*)(sem_t*, const timespec*);
MutexLock gRealMutexLock = nullptr;
CondWait gRealCondWait = nullptr;
CondTimedWait gRealCondTimedWait = nullptr;
NanoSleep gRealNanoSleep = nullptr;
ClockNanoSleep gRealClockNanoSleep = nullptr;
MicroSleep gRealMicroSleep = nullptr;
SemWait gRealSemWait = nullptr;
SemTimedWait gRealSemTimedWait = nullptr;

void* nextFunction(const char* name) { return dlsym(RTLD_NEXT, name); }

// The condition functions have an old and a current version; the current one is asked for
// by its version where the old one exists too.
void* nextCondition(const char* name) {
#if defined(__x86_64__)
    // The two versions do not share one layout of pthread_cond_t, so waiting through the old one
    // on a condition signalled through the current one would not work.
    return dlvsym(RTLD_NEXT, name, "GLIBC_2.3.2");
#else
    return dlsym(RTLD_NEXT, name);
#endif
}

// A call made by a library's own start-up, before this program's, finds the function itself.
template <typename Function>
Function resolved(Function& slot, const char* name, void* (*lookup)(const char*) = nextFunction) {
    if (slot == nullptr) slot = reinterpret_cast<Function>(lookup(name));
    return slot;
}

// Resolved before main, while nothing counts.
[[maybe_unused]] const bool gResolved = [] {
    // A lookup may itself allocate or lock. Doing them all here keeps that work out of a test's
    // counts, where the first wrapped call would otherwise bring it in.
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
#endif

}  // namespace

namespace spoolcraft::test {

// Starts from zero each time, so an earlier stretch leaves nothing behind. Calls made on other
// threads do not reach this count.
void startCounting() {
    tCount = 0;
    tCounting = true;
}

// The count itself stays until the next start; only the counting ends here.
size_t stopCounting() {
    tCounting = false;
    return tCount;
}

bool countsCLevelCalls() { return SPOOLCRAFT_COUNT_C_LEVEL != 0; }

// The order matters: counters and id first, the flag last with release. If the flag came first,
// the wrappers could compare against the previous id or have their counts wiped by the reset.
void startCountingThread(pthread_t thread) {
#if SPOOLCRAFT_COUNT_C_LEVEL
    for (auto& counter : gThreadCounts) counter.store(0, std::memory_order_relaxed);
    gWatched.store(thread, std::memory_order_relaxed);
    gWatching.store(true, std::memory_order_release);
#else
    (void)thread;
#endif
}

ThreadCounts stopCountingThread() {
#if SPOOLCRAFT_COUNT_C_LEVEL
    // A wrapper that has already passed the flag check can still add its call afterwards, so exact
    // totals need the watched thread to be idle at this point.
    gWatching.store(false, std::memory_order_release);
    return {gThreadCounts[kAllocation].load(), gThreadCounts[kLock].load(), gThreadCounts[kWait].load()};
#else
    return {};
#endif
}

// Only countedNew reads this switch. Direct calls of malloc and its relatives go on succeeding
// while it is set.
void failAllocations(bool fail) { gFail.store(fail, std::memory_order_relaxed); }

}  // namespace spoolcraft::test

// Every form, so each allocation is counted and failable and pairs with the free below,
// also under a sanitizer, whose own forms would otherwise meet these.
void* operator new(std::size_t size) { return countedNew(size, 0, true); }
// The array forms go directly to countedNew rather than through the single-object form, so one
// call counts once.
void* operator new[](std::size_t size) { return countedNew(size, 0, true); }
// The false matters: an exception leaving a noexcept function would end the program, so failure
// has to come back as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size, 0, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size, 0, false); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return countedNew(size, static_cast<size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return countedNew(size, static_cast<size_t>(alignment), true);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedNew(size, static_cast<size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedNew(size, static_cast<size_t>(alignment), false);
}
// All the forms of delete end in the same place. The size and alignment arguments are not needed,
// because the allocator finds a block's extent from its pointer.
void operator delete(void* p) noexcept { countedDelete(p); }
void operator delete[](void* p) noexcept { countedDelete(p); }
void operator delete(void* p, std::size_t) noexcept { countedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { countedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedDelete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedDelete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedDelete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedDelete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedDelete(p); }

#if SPOOLCRAFT_COUNT_C_LEVEL
extern "C" {

void* malloc(size_t size) {
    countCLevel();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    countCLevel();
    return __libc_calloc(n, size);
}

// One call counts once, whether the block grows in place, moves or is newly made from null.
void* realloc(void* pointer, size_t size) {
    countCLevel();
    return __libc_realloc(pointer, size);
}

// countedDelete frees through __libc_free and so does not pass here, which keeps a delete from
// being counted twice.
void free(void* pointer) {
    if (pointer) countCLevel();
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
    countCLevel();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    countCLevel();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    countCLevel();
    // The second test catches multiples that are not powers of two: 24 is a multiple of 8, but 24
    // & 23 is 16, so it is refused. The call has been counted by then.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    // On failure the error is the return value and the caller's pointer stays untouched. A null
    // for zero bytes is passed on as success.
    if (!pointer && size != 0) return ENOMEM;
    *out = pointer;
    return 0;
}

// A lock counts even when the mutex is free and nothing blocks. Unlike the waits below, it enters
// both tallies.
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    countCLevel(kLock);
    return resolved(gRealMutexLock, "pthread_mutex_lock")(mutex);
}

// Waits are counted on the watched thread only; the calling thread's count stays as it was.
int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    // Counting comes before the real call, so a wait that has not ended yet is already in the
    // tally.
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

// Counts the call, not the time spent: a semaphore that is already available counts as well.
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
