// spoolcraft-tapes check: what the instrument will make of a content folder.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace spoolcraft::tools {

// check's own status for a wrong command line or a missing folder: 1 and 2 are the report's.
constexpr int kCheckUsageStatus = 64;

// Adds the subcommand; the returned function runs it once parsed (exit status 0 clean,
// 1 warnings only, 2 something silent or wrong, 64 no such folder) and answers -1 when it
// was not chosen.
std::function<int()> addCheckCommand(CLI::App& app);

}  // namespace spoolcraft::tools
