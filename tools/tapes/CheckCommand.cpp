/*
 * Registers the check subcommand with CLI11 and hands back a function that runs it after parsing.
 * Parsing fills a shared CheckOptions, from which runCheck() builds one report that supplies both
 * the printed text and the exit status.
 */
#include "tools/tapes/CheckCommand.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/common/ExitCodes.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/CheckOutput.h"
#include "tools/tapes/ContentCheck.h"

namespace spoolcraft::tools {

namespace {

struct CheckOptions {
    std::string folder;
    bool json = false;
};

// A folder that is not there is a mistake of the command line, not a report on content.
int runCheck(const CheckOptions& options) {
    // With an error_code this answers false instead of throwing, so a plain file or a path that
    // cannot be examined ends here too.
    std::error_code error;
    if (!std::filesystem::is_directory(options.folder, error)) {
        std::cerr << "spoolcraft-tapes: the folder " << inQuotes(options.folder) << " does not exist\n";
        return kExitUsage;
    }
    const CheckReport report = checkContent(options.folder);
    std::cout << (options.json ? checkJson(report) : checkTable(report));
    return report.exitStatus();
}

}  // namespace

std::function<int()> addCheckCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and fills them while parsing. The returned function
    // shares their ownership, so the caller must keep it until parsing is over.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command =
        app.add_subcommand("check",
                           "report what the instrument will play from a plug-in folder: exit 0 clean, 1 warnings only, "
                           "5 something will be silent or wrong");
    command->footer(checkExitStatusHelp());
    command->add_option("folder", options->folder, "a plug-in folder or its Content/ folder")->required();
    command->add_flag("--json", options->json, "one JSON document instead of the table");
    return [command, options]() -> int { return command->parsed() ? runCheck(*options) : -1; };
}

}  // namespace spoolcraft::tools
