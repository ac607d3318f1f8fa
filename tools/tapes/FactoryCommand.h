// spoolcraft-tapes factory: the content the instrument ships with, written into a plug-in
// folder (what scripts/package.sh and cmake --install put into their plug-in folders).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace spoolcraft::tools {

std::function<int()> addFactoryCommand(CLI::App& app);

}  // namespace spoolcraft::tools
