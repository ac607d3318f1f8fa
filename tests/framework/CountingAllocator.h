// Counts the C-level allocation and locking calls made on one thread. The test program
// defines malloc and friends itself and exports them, so the loaded plug-in (which
// carries its own C++ runtime) binds to these definitions too.
#pragma once

#include <cstddef>

namespace spoolcraft::testing {

// False in sanitizer builds, whose own allocator takes the place of these definitions.
bool countingAvailable();

// Counting is on for the calling thread only.
void startCounting();
size_t stopCounting();  // calls counted since startCounting

}  // namespace spoolcraft::testing
