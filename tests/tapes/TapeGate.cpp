#include "tests/tapes/TapeGate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace spoolcraft::test {

TapeGate::TapeGate(std::string gatePath) : path(std::move(gatePath)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (mkfifo(path.c_str(), 0600) != 0) std::abort();
}

TapeGate::~TapeGate() {
    if (done) return;
    if (writeEnd >= 0) {
        close(writeEnd);
        return;
    }
    // Holding both ends opens any waiting reader; once the name is gone no new one can come,
    // and closing gives the readers their end of file.
    const int both = open(path.c_str(), O_RDWR | O_NONBLOCK);
    unlink(path.c_str());
    if (both >= 0) close(both);
}

bool TapeGate::waitForLoader() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Opening the write end without blocking succeeds only when a reader has it open.
        writeEnd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writeEnd >= 0) {
            fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) & ~O_NONBLOCK);
            return true;
        }
        if (errno != ENXIO) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void TapeGate::feed(const std::vector<uint8_t>& bytes) {
    // Unlinking the name under a loader that is just opening it would leave that loader
    // waiting for ever, so a gate fed before the loader was seen waits for it first. A
    // loader that never came is let through by the destructor.
    if (writeEnd < 0 && !waitForLoader()) return;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(writeEnd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        written += static_cast<size_t>(n);
    }
    close(writeEnd);
    writeEnd = -1;
    unlink(path.c_str());
    done = true;
}

}  // namespace spoolcraft::test
