// Signals while a tool changes a content folder. Ctrl-C, a hang-up or a kill must not leave
// a half-made folder or a temporary file behind: while a guard lives, INT, TERM, HUP and
// QUIT are only noted; the writer asks at its safe points and unwinds (its temporary files
// going with the unwinding), and the guard, last to go, ends the process by the same signal,
// so the caller still sees how it ended. For the few renames that must not be split, the
// signals are blocked altogether.
#pragma once

#include <signal.h>

#include <array>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

struct Interrupted : ToolError {
    using ToolError::ToolError;
};

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Throws Interrupted once a signal has come.
    void stopIfInterrupted() const;

    // The signals wait (pending) while one lives.
    class Blocked {
    public:
        Blocked();
        ~Blocked();
        Blocked(const Blocked&) = delete;
        Blocked& operator=(const Blocked&) = delete;

    private:
        sigset_t previous_{};
    };

private:
    std::array<struct sigaction, 4> previous_{};
};

}  // namespace spoolcraft::tools
