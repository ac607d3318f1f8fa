// spoolcraft-tapes check: what the instrument will make of a content folder.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace spoolcraft::tools {

// Adds the subcommand; the returned function runs it once parsed (exit status 0 clean,
// 1 warnings only, 2 something silent or wrong, 64 no such folder) and answers -1 when it
// was not chosen.
std::function<int()> addCheckCommand(CLI::App& app);

}  // namespace spoolcraft::tools
