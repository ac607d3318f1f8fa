/*
 * Checks a content folder and writes what it finds as one HTML page. While checkContent runs, the
 * callback turns each tape it is handed into SVG figures, stored under model index and key number,
 * and the page is then built from the check's report and those figures together. The options sit
 * in a shared object that the command line parser fills and the returned function reads
 * afterwards.
 */
#include "tools/tapes/ReportCommand.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/common/FileOutput.h"
#include "tools/common/ProjectVersion.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/ReportPage.h"
#include "tools/tapes/TapeFigures.h"

namespace spoolcraft::tools {

namespace {

struct ReportOptions {
    std::string folder;
    std::string output;
    bool quiet = false;
};

int runReport(const ReportOptions& options) {
    std::error_code error;
    // With the error_code argument is_directory answers false where it would otherwise throw, so a
    // path that cannot be examined ends in the same UsageError.
    if (!std::filesystem::is_directory(options.folder, error)) {
        // As for check: a folder that is not there is a mistake of the command line.
        throw UsageError("the folder " + inQuotes(options.folder) + " does not exist");
    }
    ReportPictures pictures;
    const CheckReport report = checkContent(options.folder, [&](int model, const KeyReport& key, const TapeSlot& tape) {
        const LoopPoints loop{tape.loopEnd, tape.loopLength, tape.crossfade};
        const std::string name = std::string(kModelKeys[model]) + " key " + std::to_string(key.key);
        KeyPictures& p = pictures[{model, key.key}];
        // A tape with a loop length of 0 leaves seamSvg empty, and keyDetail takes that as the
        // sign to draw no seam figure.
        if (tape.loopLength > 0) p.seamSvg = seamFigure(tape.samples, loop, name + ": waveform across the loop seam");
        p.levelSvg = levelFigure(tape.samples, loop, name + ": level over time");
    });
    writeFileAtomically(options.output, reportPage(report, pictures, versionLine("spoolcraft-tapes")));
    if (!options.quiet) {
        std::cout << "wrote " << options.output << ": " << report.acceptedKeys() << " of 140 keys play; "
                  << report.problems() << " problems, " << report.warnings() << " warnings\n";
    }
    return 0;
}

}  // namespace

std::function<int()> addReportCommand(CLI::App& app) {
    // The parser keeps references to these fields and writes them after this function has
    // returned, so the lambda shares ownership to keep them alive.
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report",
        "write an HTML page of a plug-in folder's tapes: every key's state, loop seam, level, pitch and findings");
    command->add_option("folder", options->folder, "a plug-in folder or its Content/ folder")->required();
    command->add_option("-o,--output", options->output, "the HTML file to write (replaced whole once complete)")
        ->required();
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    return [command, options]() -> int { return command->parsed() ? runReport(*options) : -1; };
}

}  // namespace spoolcraft::tools
