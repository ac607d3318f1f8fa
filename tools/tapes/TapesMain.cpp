// spoolcraft-tapes: writes the instrument's demo content (tapes, clicks, manifest, marker),
// checks a content folder, imports recordings and samples other instruments.
#include <CLI/CLI.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/DecimalText.h"
#include "tools/common/ExitStatus.h"
#include "tools/common/GuardedMain.h"
#include "tools/common/ProjectVersion.h"
#include "tools/common/ToolError.h"
#include "tools/render/PluginCatalog.h"
#include "tools/tapes/CheckCommand.h"
#include "tools/tapes/DemoContent.h"
#include "tools/tapes/ExistingContent.h"
#include "tools/tapes/FactoryCommand.h"
#include "tools/tapes/ImportCommand.h"
#include "tools/tapes/ReportCommand.h"
#include "tools/tapes/SampleCommand.h"

namespace spoolcraft::tools {
namespace {

// CLI11 answers an unknown first word with "A subcommand is required"; a typo is named here,
// with the nearest subcommand.
void refuseUnknownSubcommand(const CLI::App& app, int argc, char** argv) {
    // A first word starting with a dash is an option such as --version, which is left to CLI11, as
    // is a call with no arguments.
    if (argc < 2 || argv[1][0] == '-') return;
    const std::string typed = argv[1];
    std::vector<std::string> names;
    // The empty filter makes CLI11 return every registered subcommand. Without an argument it
    // would return only those already parsed, and nothing has been parsed yet.
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == typed) return;
        names.push_back(command->get_name());
    }
    const std::vector<std::string> near = nearestNames(typed, names);
    std::string known;
    for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name;
    // The suggestion appears only when nearestNames returned something, and the full list is given
    // either way.
    throw UsageError("unknown subcommand " + inQuotes(typed) +
                     (near.empty() ? std::string() : ": did you mean " + inQuotes(near.front()) + "?") +
                     " (the subcommands are " + known + ")");
}

}  // namespace
}  // namespace spoolcraft::tools

int main(int argc, char** argv) {
    using namespace spoolcraft::tools;
    // The lambda's result is the exit status. Errors thrown inside it, such as the UsageError and
    // ToolError below, leave through runGuarded.
    return runGuarded("spoolcraft-tapes", [&] {
        CLI::App app{"Makes, imports, samples, checks and reports on the instrument's tapes.", "spoolcraft-tapes"};
        app.set_version_flag("--version", versionLine("spoolcraft-tapes"));
        app.require_subcommand(1);
        app.footer(checkExitStatusHelp());
        // CLI11 keeps references to these three and fills them during parse, so they must outlive
        // it and hold nothing useful before it.
        std::string folder;
        bool quiet = false;
        bool force = false;
        CLI::App* synth =
            app.add_subcommand("synth", "synthesise tapes, clicks, tapes.txt and plugin.json into a plug-in folder");
        synth->add_option("folder", folder, "the plug-in folder (Content/ is made inside it)")->required();
        synth->add_flag("-q,--quiet", quiet, "no summary line");
        synth->add_flag("--force", force, "replace what Content/ already holds");
        // Each call registers its subcommand on app and returns the function that runs it later.
        // This has to come before refuseUnknownSubcommand, which would otherwise reject these
        // names as unknown.
        const std::function<int()> commands[] = {addCheckCommand(app), addImportCommand(app), addSampleCommand(app),
                                                 addReportCommand(app), addFactoryCommand(app)};
        refuseUnknownSubcommand(app, argc, argv);
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            return exitForParseError(app, error);
        }
        for (const auto& command : commands) {
            // A negative status passes control on to the next command, while zero or more ends the
            // program with that status. As exactly one subcommand is required, getting past the
            // loop leaves synth, whose work follows.
            if (const int status = command(); status >= 0) return status;
        }
        // Tested before anything is written, so a refusal leaves the folder as it was.
        if (const std::string existing = describeExistingContent(folder); !existing.empty() && !force) {
            throw ToolError(inQuotes(folder + "/Content") + " is not empty: it holds " + existing +
                            "; synth would overwrite tapes.txt and the tapes and clicks of every model. "
                            "Give --force to replace them, or another folder");
        }
        // A steady clock, so that an adjustment of the system time during the run cannot distort
        // the duration.
        const auto began = std::chrono::steady_clock::now();
        const DemoContentReport report = writeDemoContent(folder);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!quiet) {
            // Megabytes are decimal here: 12345678 bytes print as 12.3 MB.
            std::cout << "wrote " << report.noteTapes << " tapes and " << report.clicks << " clicks ("
                      << formatFixed(static_cast<double>(report.bytes) / 1e6, 1) << " MB) into " << folder
                      << "/Content in " << formatFixed(seconds, 2) << " s\n";
        }
        return kExitSuccess;
    });
}
