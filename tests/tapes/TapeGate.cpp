#include "tests/tapes/TapeGate.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace spoolcraft::test {
namespace {

// A gated path: an open of it waits while the gate is listed and not released; `arrived`
// tells the test that the loader is waiting there.
struct Gate {
    uint64_t id = 0;
    std::string path;
    bool arrived = false;
    bool released = false;
};

struct Gates {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Gate> listed;
    uint64_t nextId = 1;

    Gate* find(std::string_view path) {
        for (Gate& gate : listed)
            if (gate.path == path) return &gate;
        return nullptr;
    }
    Gate* findId(uint64_t id) {
        for (Gate& gate : listed)
            if (gate.id == id) return &gate;
        return nullptr;
    }
};

Gates& gates() {
    static Gates* all = new Gates;  // never destroyed: opens may come while the program ends
    return *all;
}

void waitAtGate(const char* path) {
    if (path == nullptr) return;
    Gates& all = gates();
    std::unique_lock lock(all.mutex);
    Gate* gate = all.find(path);
    if (gate == nullptr || gate->released) return;
    gate->arrived = true;
    const uint64_t id = gate->id;
    all.changed.notify_all();
    // Until the test releases the gate, or the gate is gone.
    all.changed.wait(lock, [&all, id] {
        const Gate* still = all.findId(id);
        return still == nullptr || still->released;
    });
}

using OpenFunction = int (*)(const char*, int, ...);

int forward(const char* name, const char* path, int flags, mode_t mode) {
    waitAtGate(path);
    const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
    return next(path, flags, mode);
}

}  // namespace

TapeGate::TapeGate(std::string gatePath) : path(std::move(gatePath)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    Gates& all = gates();
    std::lock_guard lock(all.mutex);
    all.listed.push_back(Gate{all.nextId++, path, false, false});
}

TapeGate::~TapeGate() {
    Gates& all = gates();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.listed, [this](const Gate& gate) { return gate.path == path; });
    all.changed.notify_all();
}

bool TapeGate::waitForLoader() {
    Gates& all = gates();
    std::unique_lock lock(all.mutex);
    return all.changed.wait_for(lock, std::chrono::seconds(10), [&all, this] {
        const Gate* gate = all.find(path);
        return gate != nullptr && gate->arrived;
    });
}

void TapeGate::feed(const std::vector<uint8_t>& bytes) {
    // The bytes are in place before the loader's open goes on.
    if (!waitForLoader()) return;
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Gates& all = gates();
    std::lock_guard lock(all.mutex);
    if (Gate* gate = all.find(path)) gate->released = true;
    all.changed.notify_all();
}

}  // namespace spoolcraft::test

// This program's open(), which the plug-in's calls reach too (the program exports it):
// the C library's, after a gate.
namespace {
mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}
}  // namespace

extern "C" {
int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return spoolcraft::test::forward("open", path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return spoolcraft::test::forward("open64", path, flags, mode);
}
int __open_2(const char* path, int flags) { return spoolcraft::test::forward("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return spoolcraft::test::forward("open64", path, flags, 0); }
}
