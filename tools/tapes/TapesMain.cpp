// spoolcraft-tapes: writes the instrument's demo content (tapes, clicks, manifest, marker),
// checks a content folder, imports recordings and samples other instruments.
#include <CLI/CLI.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/common/DecimalText.h"
#include "tools/common/ExitStatus.h"
#include "tools/common/GuardedMain.h"
#include "tools/common/ProjectVersion.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/CheckCommand.h"
#include "tools/tapes/DemoContent.h"
#include "tools/tapes/ExistingContent.h"
#include "tools/tapes/FactoryCommand.h"
#include "tools/tapes/ImportCommand.h"
#include "tools/tapes/ReportCommand.h"
#include "tools/tapes/SampleCommand.h"

int main(int argc, char** argv) {
    using namespace spoolcraft::tools;
    return runGuarded("spoolcraft-tapes", [&] {
        CLI::App app{"Makes, imports, samples, checks and reports on the instrument's tapes.", "spoolcraft-tapes"};
        app.set_version_flag("--version", versionLine("spoolcraft-tapes"));
        app.require_subcommand(1);
        std::string folder;
        bool quiet = false;
        bool force = false;
        CLI::App* synth = app.add_subcommand(
            "synth", "synthesise tapes, clicks, tapes.txt and plugin.json into a plug-in folder");
        synth->add_option("folder", folder, "the plug-in folder (Content/ is made inside it)")->required();
        synth->add_flag("-q,--quiet", quiet, "no summary line");
        synth->add_flag("--force", force, "replace what Content/ already holds");
        const std::function<int()> commands[] = {addCheckCommand(app), addImportCommand(app), addSampleCommand(app),
                                                addReportCommand(app), addFactoryCommand(app)};
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            const int status = exitForParseError(app, error);
            // check's statuses 1 and 2 belong to its report, so its usage errors get their own.
            const bool check = argc > 1 && std::string_view(argv[1]) == "check";
            return status == kExitUsage && check ? kCheckUsageStatus : status;
        }
        for (const auto& command : commands) {
            if (const int status = command(); status >= 0) return status;
        }
        if (const std::string existing = describeExistingContent(folder); !existing.empty() && !force) {
            throw ToolError(inQuotes(folder + "/Content") + " is not empty: it holds " + existing +
                            "; synth would overwrite tapes.txt and the tapes and clicks of every model. "
                            "Give --force to replace them, or another folder");
        }
        const auto began = std::chrono::steady_clock::now();
        const DemoContentReport report = writeDemoContent(folder);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!quiet) {
            std::cout << "wrote " << report.noteTapes << " tapes and " << report.clicks << " clicks ("
                      << formatFixed(static_cast<double>(report.bytes) / 1e6, 1) << " MB) into " << folder
                      << "/Content in " << formatFixed(seconds, 2) << " s\n";
        }
        return kExitSuccess;
    });
}
