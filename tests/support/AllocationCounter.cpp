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

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if SPOOLCRAFT_COUNT_C_LEVEL
extern "C" {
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

// The allocator below operator new: uncounted, so one operator new counts once.
void* rawAllocate(size_t size) {
#if SPOOLCRAFT_COUNT_C_LEVEL
    return __libc_malloc(size == 0 ? 1 : size);
#else
    return std::malloc(size == 0 ? 1 : size);
#endif
}

void* rawAllocateAligned(size_t size, size_t alignment) {
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
#if SPOOLCRAFT_COUNT_C_LEVEL
    return __libc_memalign(alignment, size == 0 ? 1 : size);
#else
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
#endif
}

void rawFree(void* pointer) {
#if SPOOLCRAFT_COUNT_C_LEVEL
    __libc_free(pointer);
#else
    std::free(pointer);
#endif
}

void* countedNew(size_t size, size_t alignment, bool throwing) {
    count();
    if (gFail.load(std::memory_order_relaxed)) {
        if (throwing) throw std::bad_alloc();
        return nullptr;
    }
    void* pointer = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? rawAllocateAligned(size, alignment) : rawAllocate(size);
    if (!pointer && throwing) throw std::bad_alloc();
    return pointer;
}

void countedDelete(void* pointer) noexcept {
    if (pointer) count();
    rawFree(pointer);
}

#if SPOOLCRAFT_COUNT_C_LEVEL
using MutexLock = int (*)(pthread_mutex_t*);
MutexLock gRealMutexLock = nullptr;

// Resolved before main, while nothing counts.
[[maybe_unused]] const bool gResolved = [] {
    gRealMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return true;
}();
#endif

}  // namespace

namespace spoolcraft::test {

void startCounting() {
    tCount = 0;
    tCounting = true;
}

size_t stopCounting() {
    tCounting = false;
    return tCount;
}

bool countsCLevelCalls() { return SPOOLCRAFT_COUNT_C_LEVEL != 0; }

void failAllocations(bool fail) { gFail.store(fail, std::memory_order_relaxed); }

}  // namespace spoolcraft::test

// Every form, so each allocation is counted and failable and pairs with the free below,
// also under a sanitizer, whose own forms would otherwise meet these.
void* operator new(std::size_t size) { return countedNew(size, 0, true); }
void* operator new[](std::size_t size) { return countedNew(size, 0, true); }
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
    count();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}

void* realloc(void* pointer, size_t size) {
    count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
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
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0) return ENOMEM;
    *out = pointer;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    count();
    return gRealMutexLock(mutex);
}

}  // extern "C"
#endif
