#include "tools/tapes/InterruptGuard.h"

#include <csignal>
#include <string>

namespace spoolcraft::tools {

namespace {

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int number) { caughtSignal = number; }

sigset_t guardedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : kSignals) sigaddset(&set, number);
    return set;
}

}  // namespace

InterruptGuard::InterruptGuard() {
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART;  // writes and reads go on; the writer asks at its safe points
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

InterruptGuard::~InterruptGuard() {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    // Everything is cleaned up by now: the process ends as the signal would have ended it.
    if (const int number = caughtSignal; number != 0) std::raise(number);
}

void InterruptGuard::stopIfInterrupted() const {
    if (caughtSignal != 0)
        throw Interrupted("stopped by signal " + std::to_string(caughtSignal) + ": nothing was changed");
}

InterruptGuard::Blocked::Blocked() {
    const sigset_t set = guardedSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

InterruptGuard::Blocked::~Blocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace spoolcraft::tools
