// spoolcraft-docs: writes a plug-in's reference pages (parameters.md, programs.md) from the
// descriptor it gives a host, or checks that written pages still say the same.
#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tapes/BoundedFile.h"
#include "tools/common/ExitStatus.h"
#include "tools/common/FileOutput.h"
#include "tools/common/GuardedMain.h"
#include "tools/common/ProjectVersion.h"
#include "tools/common/ToolError.h"
#include "tools/docs/ReferencePages.h"
#include "tools/render/ElfMachine.h"
#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {
namespace {

// The page's current text; empty when the file is missing or unreadable.
std::string currentText(const std::string& path) {
    // A page that cannot be read compares as empty text, which no generated page equals, so a
    // check counts it as stale and goes on to the next page. Other exceptions pass through to
    // runGuarded.
    try {
        const std::vector<uint8_t> bytes = readWholeFile(path, "page", kMaxTextFileBytes);
        return std::string(bytes.begin(), bytes.end());
    } catch (const ToolError&) {
        return {};
    }
}

// Builds both pages in memory before the folder is touched, so a descriptor that is refused leaves
// the existing pages as they were. Failures leave as exceptions, while stale pages are reported
// through the returned status. quiet silences only the "wrote" lines, not the reports of a check.
int run(const std::string& pluginPath, const std::string& folder, bool check, bool quiet) {
    requireThisMachine(pluginPath, "documentation writer");
    auto plugin = PluginInstance::load(pluginPath);
    const auto descriptor = plugin->descriptor();
    if (!descriptor) throw ToolError("plug-in " + inQuotes(pluginPath) + " gives no descriptor");
    const ReferencePages pages = writeReferencePages(*descriptor);
    // The pairs hold pointers into pages, which must therefore outlive this list.
    const std::vector<std::pair<std::string, const std::string*>> files = {
        {folder + "/parameters.md", &pages.parameters}, {folder + "/programs.md", &pages.programs}};

    if (!check) {
        std::error_code failed;
        // A folder that already exists is no error here. The error_code form is used so that a
        // failure becomes a ToolError naming the folder; a check skips this step and creates
        // nothing.
        std::filesystem::create_directories(folder, failed);
        if (failed) throw ToolError("cannot make the folder " + inQuotes(folder) + ": " + failed.message());
    }
    // Counted rather than returned at once, so that one check names every stale page.
    int stale = 0;
    for (const auto& [path, text] : files) {
        if (!check) {
            // Each page is replaced on its own: if the second write throws, the first page is
            // already the new one.
            writeFileAtomically(path, *text);
            if (!quiet) std::cout << "wrote " << path << '\n';
        } else if (currentText(path) != *text) {
            std::cerr << "spoolcraft-docs: " << path << " is not what the plug-in says\n";
            ++stale;
        }
    }
    if (stale > 0) {
        std::cerr << "spoolcraft-docs: write them again with: cmake --build --preset release --target docs\n";
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace
}  // namespace spoolcraft::tools

int main(int argc, char** argv) {
    using namespace spoolcraft::tools;
    // Even the setup of the parser runs inside the guard, so an exception from it also ends as one
    // line and an exit status.
    return runGuarded("spoolcraft-docs", [&] {
        CLI::App app{"Writes a plug-in's parameters.md and programs.md from its descriptor.", "spoolcraft-docs"};
        app.set_version_flag("--version", versionLine("spoolcraft-docs"));
        app.footer(exitStatusHelp("     (with --check: 1 also when a page differs from what the plug-in says)\n"));
        // The parser keeps references to these variables and fills them during parse, so they must
        // stay alive until then.
        std::string pluginPath;
        std::string folder;
        bool check = false;
        bool quiet = false;
        app.add_option("plugin", pluginPath, "the plug-in's .so file")->required();
        app.add_option("folder", folder, "the folder the pages go into")->required();
        app.add_flag("--check", check, "write nothing; exit 1 when a page differs from what the plug-in says");
        app.add_flag("-q,--quiet", quiet, "no line per page written");
        try {
            // CLI11 throws a ParseError for --help and --version too, so the handler below serves
            // more than mistakes. It needs app, which is why it sits here and not in runGuarded.
            app.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            return exitForParseError(app, error);
        }
        return run(pluginPath, folder, check, quiet);
    });
}
