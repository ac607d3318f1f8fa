// How a command-line mistake becomes one of the tools' exit statuses (ExitCodes.h).
#pragma once

#include <CLI/CLI.hpp>

#include "tools/common/ExitCodes.h"

namespace spoolcraft::tools {

// --help and --version print and succeed; every other parse error is a usage error.
inline int exitForParseError(const CLI::App& app, const CLI::ParseError& error) {
    const int cliStatus = app.exit(error);
    return cliStatus == static_cast<int>(CLI::ExitCodes::Success) ? kExitSuccess : kExitUsage;
}

}  // namespace spoolcraft::tools
