// Counts what one thread does that a real-time thread must not: heap allocation (malloc
// and its relatives, which every operator new in the process ends in), mutex locking and
// sleeping or waiting on a condition. The C library's entry points are replaced in the
// test executable, so calls from loaded plug-ins are counted too. Sanitizer builds own
// those entry points themselves; there the watch is not available.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace spoolcraft::testing {

struct RealtimeCounts {
    uint64_t allocations = 0;
    uint64_t locks = 0;
    uint64_t waits = 0;
};

// False in sanitizer builds: nothing is counted there.
bool realtimeWatchAvailable();
// Counts the calls made on `thread` from now on, until stopWatching().
void watchThread(pthread_t thread);
void stopWatching();
RealtimeCounts watchedCounts();

}  // namespace spoolcraft::testing
