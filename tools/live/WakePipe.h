// Wakes the main loop from places that may do almost nothing: signal handlers and JACK's
// threads write one byte into a non-blocking pipe, the main loop sleeps on the other end.
#pragma once

namespace spoolcraft::tools {

class WakePipe {
public:
    WakePipe();  // throws ToolError when the pipe cannot be made
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // Async-signal-safe; a full pipe already means "wake up". Not noexcept: JACK's threads
    // call it, and their cancellation must be able to unwind through it (see JackClient.h).
    void notify();
    // Sleeps until notified or the time is up, then empties the pipe.
    void wait(int timeoutMs) noexcept;
    int writeEnd() const { return writeEnd_; }

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

// SIGINT and SIGTERM end the program: their handler records the signal and notifies the
// pipe, nothing more. Threads started while the signals are blocked never run the handler.
void catchStopSignals(WakePipe& pipe);
// The signal that asked the program to end, or 0.
int stopSignal() noexcept;
void blockStopSignals();
void unblockStopSignals();

}  // namespace spoolcraft::tools
