// spoolcraft-tapes: writes the instrument's demo content (tapes, clicks, manifest, marker).
#include <CLI/CLI.hpp>

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

#include "tools/common/DecimalText.h"
#include "tools/common/ExitStatus.h"
#include "tools/common/ProjectVersion.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/DemoContent.h"
#include "tools/tapes/ExistingContent.h"

int main(int argc, char** argv) {
    using namespace spoolcraft::tools;
    try {
        CLI::App app{"Writes the instrument's demo content.", "spoolcraft-tapes"};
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
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            return exitForParseError(app, error);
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
    } catch (const ToolError& error) {
        std::cerr << "spoolcraft-tapes: " << error.what() << '\n';
    } catch (const std::exception& error) {
        std::cerr << "spoolcraft-tapes: unexpected failure: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "spoolcraft-tapes: unexpected failure\n";
    }
    return kExitFailure;
}
