// Counts the memory pages a stretch of code writes, by write-protecting every private
// anonymous mapping of the process (the heap, where a plug-in instance and its lines live)
// and taking the first write to each page in a SIGSEGV handler that unprotects that page.
// A measurement aid for the bench program only: one instance, one thread, and nothing but
// the watched code may run between start and stop (no system call may write a watched page).
#pragma once

#include <cstddef>

namespace spoolcraft::test::perf {

class PageWrites {
public:
    // Takes the writable anonymous mappings as they are now (call it after setup, when the
    // watched code no longer maps memory) and installs the handler. False when it cannot,
    // and always under ThreadSanitizer.
    bool watchCurrentMappings();
    void start();
    // Unprotects what is still protected; returns the pages written since start.
    size_t stop();
    static size_t pageBytes();
};

}  // namespace spoolcraft::test::perf
