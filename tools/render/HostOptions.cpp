/*
 * Registers the options with the command line parser, reads the file they name and applies them to
 * a loaded plug-in in a fixed order. The parser writes into the HostOptions it was given by
 * reference, so that object must outlive the parse, and readHostInputs makes sense only
 * afterwards. applyHostOptions then needs the same options together with the inputs read from
 * them.
 */
#include "tools/render/HostOptions.h"

#include "tapes/BoundedFile.h"
#include "tools/common/DecimalText.h"
#include "tools/common/FileOutput.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

void addHostOptions(CLI::App& app, HostOptions& options) {
    app.add_option("-p,--program", options.program, "program to select, by number or by name");
    app.add_option("-s,--set", options.assignments,
                   "parameter by descriptor id or name, value as the plug-in's text entry reads it "
                   "(rvmix=30); one per -s, repeatable")
        ->allow_extra_args(false);
    app.add_option("--load-state", options.loadStatePath, "state chunk file to load (after --program)");
}

HostInputs readHostInputs(const HostOptions& options) {
    HostInputs inputs;
    if (!options.loadStatePath.empty())
        inputs.state = readWholeFile(options.loadStatePath, "state file", kMaxTextFileBytes);
    return inputs;
}

std::vector<HostMessage> applyHostOptions(PluginInstance& plugin, const PluginCatalog& catalog,
                                          const HostOptions& options, const HostInputs& inputs) {
    std::vector<HostMessage> messages;
    if (!options.program.empty()) plugin.setProgram(catalog.findProgram(options.program));
    // Decided by the path, not by whether inputs.state holds bytes, so options and inputs have to
    // belong together.
    if (!options.loadStatePath.empty()) plugin.loadState(inputs.state);
    // Runs in command line order, so when one parameter is named twice the later value is applied
    // last.
    for (const std::string& assignment : options.assignments) {
        const AppliedValue applied = applyParameterText(plugin, catalog, assignment);
        if (applied.clamped) {
            // min and max are read unchecked below, so clamped may only be reported for a row that
            // has both.
            const ParameterRow& row = catalog.parameters()[static_cast<size_t>(applied.index)];
            messages.push_back({HostMessage::Kind::Warning,
                                inQuotes(assignment) + " lies outside the range " + formatNumber(*row.min) + " to " +
                                    formatNumber(*row.max) + (row.unit.empty() ? "" : " " + row.unit) +
                                    "; it was clamped to " + inQuotes(applied.shown)});
        }
        // Independent of the clamping test: one assignment can yield a warning and then this note.
        if (applied.entry == ValueEntry::DisplaySearch) {
            messages.push_back({HostMessage::Kind::Note, "the plug-in has no text entry; " + inQuotes(assignment) +
                                                             " was set by its display to " + inQuotes(applied.shown)});
        }
    }
    return messages;
}

}  // namespace spoolcraft::tools
