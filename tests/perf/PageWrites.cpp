#include "tests/perf/PageWrites.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace spoolcraft::test::perf {

namespace {

struct Region {
    uintptr_t begin;
    uintptr_t end;
};

constexpr size_t kMaxRegions = 4096;
// Only read while watching (a protected page reads as usual).
Region gRegions[kMaxRegions];
size_t gRegionCount = 0;
uintptr_t gPage = 4096;
// The one value the handler writes lives in a shared mapping, which is never watched.
volatile size_t* gWritten = nullptr;
thread_local int gThreadMark = 0;

bool watched(uintptr_t address) {
    for (size_t i = 0; i < gRegionCount; ++i)
        if (address >= gRegions[i].begin && address < gRegions[i].end) return true;
    return false;
}

void onWrite(int signal, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (!watched(address)) {
        // A real fault: die as the program would have.
        std::signal(signal, SIG_DFL);
        return;
    }
    const uintptr_t page = address & ~(gPage - 1);
    mprotect(reinterpret_cast<void*>(page), gPage, PROT_READ | PROT_WRITE);
    *gWritten = *gWritten + 1;
}

void protectAll(int protection) {
    for (size_t i = 0; i < gRegionCount; ++i)
        mprotect(reinterpret_cast<void*>(gRegions[i].begin), gRegions[i].end - gRegions[i].begin, protection);
}

}  // namespace

size_t PageWrites::pageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

bool PageWrites::watchCurrentMappings() {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer writes its own records in anonymous mappings on every access.
    return false;
#endif
    gPage = pageBytes();
    if (!gWritten) {
        void* shared = mmap(nullptr, gPage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return false;
        gWritten = static_cast<volatile size_t*>(shared);
    }
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[512];
    // The stack's mapping stays writable (the handler runs on it), and so does the thread's
    // own block, which the kernel writes (the restartable-sequence area lives there).
    const auto stackAddress = reinterpret_cast<uintptr_t>(&line);
    const auto threadAddress = reinterpret_cast<uintptr_t>(&gThreadMark);
    gRegionCount = 0;
    while (std::fgets(line, sizeof line, maps) && gRegionCount < kMaxRegions) {
        unsigned long begin = 0, end = 0, offset = 0, inode = 0;
        char permissions[8] = {};
        char device[16] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &begin, &end, permissions, &offset, device, &inode,
                        &nameAt) < 6)
            continue;
        const char* name = line + nameAt;
        const bool anonymous =
            inode == 0 && (name[0] == '\n' || name[0] == '\0' || std::strncmp(name, "[heap]", 6) == 0);
        const bool writable = permissions[0] == 'r' && permissions[1] == 'w' && permissions[3] == 'p';
        if (!anonymous || !writable) continue;
        if (stackAddress >= begin && stackAddress < end) continue;
        if (threadAddress >= begin && threadAddress < end) continue;
        gRegions[gRegionCount++] = {begin, end};
    }
    std::fclose(maps);
    struct sigaction action = {};
    action.sa_sigaction = onWrite;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSEGV, &action, nullptr) == 0 && gRegionCount > 0;
}

void PageWrites::start() {
    *gWritten = 0;
    protectAll(PROT_READ);
}

size_t PageWrites::stop() {
    protectAll(PROT_READ | PROT_WRITE);
    return *gWritten;
}

}  // namespace spoolcraft::test::perf
