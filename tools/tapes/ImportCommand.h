// spoolcraft-tapes import: one model's tapes and manifest section from a folder of the
// user's recordings.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace spoolcraft::tools {

// Adds the subcommand; the returned function runs it once parsed and gives the exit status.
std::function<int()> addImportCommand(CLI::App& app);

}  // namespace spoolcraft::tools
