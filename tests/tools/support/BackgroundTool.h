// A program running beside the test (a JACK server, the live host): started with
// posix_spawn, so a test process with threads of its own can start it safely, its output
// collected in files, stopped by a signal of the test's choosing, killed and reaped at the
// end whatever happened.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/tools/support/ToolRunner.h"

namespace spoolcraft::test {

class BackgroundTool {
public:
    enum class ErrorTo { File, Terminal };

    // args[0] is the program (a path, or a name looked up in PATH); extraEnvironment holds
    // "NAME=value" entries added for the child. With ErrorTo::Terminal its standard error is
    // a pseudo-terminal, as in a user's shell. Throws std::runtime_error when it cannot start.
    BackgroundTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {},
                   ErrorTo errorTo = ErrorTo::File);
    ~BackgroundTool();
    BackgroundTool(const BackgroundTool&) = delete;
    BackgroundTool& operator=(const BackgroundTool&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int signalNumber);
    // True until the program has ended (and has been reaped).
    bool running();
    // The exit status once it ended by itself (-1 when a signal ended it), or nothing when
    // it is still running after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Waits until its standard error holds `text`; false when it ended or time ran out first.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    std::string out() const { return readText(folder_.file("out")); }
    std::string err() const;

private:
    TempFolder folder_;
    int terminal_ = -1;  // our side of the child's terminal
    mutable std::string fromTerminal_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace spoolcraft::test
