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

#include <atomic>
#include <cstdint>

#if SPOOLCRAFT_COUNTING

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

thread_local bool tCounting = false;
std::atomic<size_t> gCount{0};

using MutexLock = int (*)(pthread_mutex_t*);
MutexLock gRealMutexLock = nullptr;

// Resolved before main, while nothing counts.
[[maybe_unused]] const bool gResolved = [] {
    gRealMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return true;
}();

inline void count() {
    if (tCounting) gCount.fetch_add(1, std::memory_order_relaxed);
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

namespace spoolcraft::testing {

bool countingAvailable() { return SPOOLCRAFT_COUNTING != 0; }

#if SPOOLCRAFT_COUNTING

void startCounting() {
    gCount.store(0, std::memory_order_relaxed);
    tCounting = true;
}

size_t stopCounting() {
    tCounting = false;
    return gCount.load(std::memory_order_relaxed);
}
#else
void startCounting() {}
size_t stopCounting() { return 0; }
#endif

}  // namespace spoolcraft::testing
