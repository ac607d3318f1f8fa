// The exit statuses of the host-side tools, the same in each, and how a command-line
// mistake becomes one.
#pragma once

#include <CLI/CLI.hpp>

namespace spoolcraft::tools {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;         // a file, plug-in or value could not be used
constexpr int kExitUsage = 2;           // the command line itself is wrong
constexpr int kExitNonFiniteAudio = 3;  // the plug-in produced NaN or infinity
constexpr int kExitStrictWarning = 4;   // --strict and a warning was given

// --help and --version print and succeed; every other parse error is a usage error.
inline int exitForParseError(const CLI::App& app, const CLI::ParseError& error) {
    const int cliStatus = app.exit(error);
    return cliStatus == static_cast<int>(CLI::ExitCodes::Success) ? kExitSuccess : kExitUsage;
}

}  // namespace spoolcraft::tools
