// The test programs' one allocation counter: counts the allocation calls made on the calling
// thread, so a test can show that a stretch of code allocates (and, where the C level is
// counted, locks) nothing, and makes allocations fail on demand. A program that links it
// has its global operator new and delete replaced; outside sanitizer builds also malloc and
// friends and pthread_mutex_lock, which the program exports so that a loaded plug-in (it
// carries its own C++ runtime) binds to these definitions too.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace spoolcraft::test {

// Counting is on for the calling thread only, from start to stop: calls of operator new and
// delete and, where countsCLevelCalls(), of malloc, calloc, realloc, free, the aligned
// allocators and pthread_mutex_lock.
void startCounting();
size_t stopCounting();  // calls counted since startCounting

// False in sanitizer builds, whose own allocator takes the place of the C-level
// definitions: what a loaded plug-in does is then not seen.
bool countsCLevelCalls();

// The calls of a thread the test does not run itself (an audio server's callback thread),
// told apart: allocations (operator new and the C level), mutex locks, and sleeps and waits
// on a condition or a semaphore.
// One such thread at a time; all zero where !countsCLevelCalls().
struct ThreadCounts {
    size_t allocations = 0;
    size_t locks = 0;
    size_t waits = 0;
};
void startCountingThread(pthread_t thread);
ThreadCounts stopCountingThread();

// While set, every operator new on any thread fails as if memory had run out (the nothrow
// forms answer null).
void failAllocations(bool fail);

}  // namespace spoolcraft::test
