// The options every host program of this project offers for the plug-in it loads: a
// program, a saved state and single parameter values, and how they are applied to a loaded
// instance. The render host and the live host share them, so both read the same command
// line the same way.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/PluginCatalog.h"
#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {

struct HostOptions {
    std::string program;                   // number or name; empty: the plug-in's own
    std::vector<std::string> assignments;  // "id=value", one per -s/--set, in order
    std::string loadStatePath;             // empty: none
};

// Adds -p/--program, -s/--set and --load-state. Each -s/--set takes exactly one value, as
// cmake's -D does, so a plug-in path after it is never taken for a second assignment.
void addHostOptions(CLI::App& app, HostOptions& options);

// What the options need from files, read before the plug-in is loaded so that their
// mistakes show up first. Throws ToolError for an unreadable state file.
struct HostInputs {
    std::vector<uint8_t> state;  // empty when no --load-state was given
};
HostInputs readHostInputs(const HostOptions& options);

// Something the user should hear about after the options were applied.
struct HostMessage {
    enum class Kind { Note, Warning };
    Kind kind = Kind::Note;
    std::string text;
};

// A program first, then the saved state over it, then the single values over both.
// Throws ToolError for an unknown program or parameter, a refused state or value.
std::vector<HostMessage> applyHostOptions(PluginInstance& plugin, const PluginCatalog& catalog,
                                          const HostOptions& options, const HostInputs& inputs);

}  // namespace spoolcraft::tools
