// Counts every allocation of the test program (the global operator new is replaced in
// AllocationCounter.cpp), so a test can show that a stretch of code allocates nothing.
#pragma once

namespace spoolcraft::test {

long allocationCount();

// While set, every allocation fails as if memory had run out.
void failAllocations(bool fail);

}  // namespace spoolcraft::test
