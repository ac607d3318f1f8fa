// spoolcraft-tapes report: the check of a content folder as an HTML page to look at, with
// each key's loop seam and level drawn.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace spoolcraft::tools {

// Adds the subcommand; the returned function runs it once parsed (0 when the page is
// written, whatever the content holds; 1 when the folder or the page cannot be used) and
// answers -1 when it was not chosen.
std::function<int()> addReportCommand(CLI::App& app);

}  // namespace spoolcraft::tools
