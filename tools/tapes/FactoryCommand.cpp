/*
 * Registers the factory subcommand and hands back a function that runs it after parsing. One
 * shared options object links the two: CLI11 writes the parsed values into it and runFactory reads
 * them later. runFactory settles the set name, refuses a Content folder that already holds
 * something unless forced, then leaves the writing to writeFactoryContent.
 */
#include "tools/tapes/FactoryCommand.h"

#include <iostream>
#include <memory>

#include "tools/common/ToolError.h"
#include "tools/tapes/ExistingContent.h"
#include "tools/tapes/FactoryContent.h"

namespace spoolcraft::tools {

namespace {

struct FactoryOptions {
    std::string folder;
    std::string content = "auto";
    GmSoundFont gm;
    bool force = false;
    bool quiet = false;
};

int runFactory(const FactoryOptions& options) {
    // Resolved before the folder is looked at, so a bad --content name is reported as a usage
    // error first.
    const FactorySet set = factorySetNamed(options.content);
    if (const std::string existing = describeExistingContent(options.folder); !existing.empty() && !options.force) {
        throw ToolError(inQuotes(options.folder + "/Content") + " is not empty: it holds " + existing +
                        "; give --force to replace it, or another folder");
    }
    const FactoryReport report = writeFactoryContent(options.folder, set, options.gm);
    if (!options.quiet) std::cout << "wrote " << report.description << " into " << options.folder << "/Content\n";
    return 0;
}

}  // namespace

std::function<int()> addFactoryCommand(CLI::App& app) {
    // Shared, since add_option keeps references to these fields and the returned function reads
    // them after this one has returned.
    auto options = std::make_shared<FactoryOptions>();
    CLI::App* command = app.add_subcommand(
        "factory",
        "write the content the instrument ships with: tapes sampled from FluidR3_GM when installed, else synthesised");
    command->add_option("folder", options->folder, "the plug-in folder (Content/ is made inside it)")->required();
    command->add_option("--content", options->content,
                        "gm: sampled from Debian's fluid-soundfont-gm (FluidR3_GM, MIT licence); synth: synthesised; "
                        "auto (default): gm when that font is installed");
    command->add_option("--sf2", options->gm.font, "where FluidR3_GM.sf2 is (default: where Debian installs it)");
    command->add_option("--copyright", options->gm.copyright,
                        "its copyright file, shipped with the tapes (default: Debian's)");
    command->add_flag("--force", options->force, "replace what Content/ already holds");
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    // -1 means this subcommand was not parsed; a finished run gives 0.
    return [command, options]() -> int { return command->parsed() ? runFactory(*options) : -1; };
}

}  // namespace spoolcraft::tools
