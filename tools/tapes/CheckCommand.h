// spoolcraft-tapes check: what the instrument will make of a content folder.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "tools/common/ExitCodes.h"

namespace spoolcraft::tools {

// The exit statuses of the table, with check's own (for its --help and the tool's).
inline std::string checkExitStatusHelp() {
    return exitStatusHelp(
        "  and check's own:\n"
        "  1  warnings only: everything plays, something deserves a look\n"
        "  5  something will be silent or wrong\n");
}

// Adds the subcommand; the returned function runs it once parsed (exit status 0 clean,
// 1 warnings only, 5 something silent or wrong, 2 no such folder or another usage error)
// and answers -1 when it was not chosen.
std::function<int()> addCheckCommand(CLI::App& app);

}  // namespace spoolcraft::tools
