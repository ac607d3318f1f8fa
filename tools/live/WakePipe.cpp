/*
 * Lets a signal handler or another thread wake a loop that sleeps in poll, by writing a byte into
 * a pipe. The handler finds the pipe through a process-wide descriptor that catchStopSignals sets
 * and the pipe's destructor withdraws.
 */
#include "tools/live/WakePipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

std::atomic<int> gStopSignal{0};
std::atomic<int> gWakeDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

extern "C" void onStopSignal(int signalNumber) {
    // The write can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    gStopSignal.store(signalNumber, std::memory_order_relaxed);
    const int descriptor = gWakeDescriptor.load(std::memory_order_relaxed);
    if (descriptor >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = savedErrno;
}

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

WakePipe::WakePipe() {
    int ends[2] = {-1, -1};
    // Non-blocking at both ends: a full pipe cannot stall the handler, and the draining read in
    // wait ends once the pipe is empty.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw ToolError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

WakePipe::~WakePipe() {
    // Once closed, the number may be given to another file, which the handler would then write to.
    // A different pipe registered since stays in place.
    if (gWakeDescriptor.load() == writeEnd_) gWakeDescriptor.store(-1);
    ::close(readEnd_);
    ::close(writeEnd_);
}

void WakePipe::notify() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd_, &byte, 1);
}

void WakePipe::wait(int timeoutMs) noexcept {
    pollfd watched{readEnd_, POLLIN, 0};
    ::poll(&watched, 1, timeoutMs);
    char drained[64];
    // Takes out every waiting byte, so many notifications cost one wake-up.
    while (::read(readEnd_, drained, sizeof drained) > 0) {
    }
}

void catchStopSignals(WakePipe& pipe) {
    // Set before the handlers are installed, so the first signal they catch already finds the
    // pipe.
    gWakeDescriptor.store(pipe.writeEnd());
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() noexcept { return gStopSignal.load(std::memory_order_relaxed); }

void blockStopSignals() {
    // Changes the mask of the calling thread only; threads it starts afterwards inherit it.
    const sigset_t set = stopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblockStopSignals() {
    const sigset_t set = stopSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace spoolcraft::tools
