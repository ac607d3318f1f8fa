// Counts the C-level allocation and locking calls made on one thread. The test program
// defines malloc and friends itself and exports them, so the loaded plug-in (which
// carries its own C++ runtime) binds to these definitions too.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace spoolcraft::testing {

// False in sanitizer builds, whose own allocator takes the place of these definitions.
bool countingAvailable();

// Counting is on for the calling thread only.
void startCounting();
size_t stopCounting();  // calls counted since startCounting

// The same for a thread the test does not run itself (an audio server's callback thread),
// with the calls told apart, and sleeps and waits (on a condition or a semaphore) counted
// too. One such thread at a time.
struct ThreadCounts {
    size_t allocations = 0;
    size_t locks = 0;
    size_t waits = 0;
};
void startCountingThread(pthread_t thread);
ThreadCounts stopCountingThread();

}  // namespace spoolcraft::testing
