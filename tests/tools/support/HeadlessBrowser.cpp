/*
 * Drives a headless Chromium through runTool for one page at a time. loadPage puts together a
 * command line from the programs found on disk, a throwaway profile and the page's file URL, then
 * hands back exit code, standard output and standard error. consoleLines is meant for that last
 * part, the log.
 */
#include "tests/tools/support/HeadlessBrowser.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/ToolRunner.h"

namespace spoolcraft::test {

namespace {

// The program's path: /usr/bin first, then the folders on PATH; empty when none runs.
std::string programPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // An unset PATH leaves only /usr/bin to search. Empty entries, as in "a::b", are skipped
    // below, since they would turn into "/name" at the root.
    std::stringstream folders("/usr/bin:" + std::string(path != nullptr ? path : ""));
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace

std::string chromiumPath() {
    // A variable that is set but empty counts as unset and falls through to the search.
    if (const char* given = std::getenv("SPOOLCRAFT_CHROMIUM"); given != nullptr && *given != '\0') return given;
    return programPath("chromium");
}

BrowserRun loadPage(const std::string& htmlFile, const std::string& screenshotPng, int width, int height) {
    // The folder serves as both user data directory and HOME, and has to outlive the run.
    TempFolder profile;
    // A hung browser ends the test with a message instead of holding it until ctest's limit.
    std::vector<std::string> args = {programPath("timeout"),
                                     "-k",
                                     "10",
                                     "180",
                                     chromiumPath(),
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.path(),
                                     "--enable-logging=stderr",
                                     "--v=0"};
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0) args.emplace_back("--no-sandbox");
    // The DOM dump goes to standard output and so lands in the result's dom. With a screenshot
    // path no dump is asked for, and only then do width and height matter: 1280 and 1600 give
    // --window-size=1280,1600.
    if (screenshotPng.empty()) {
        args.emplace_back("--dump-dom");
    } else {
        args.push_back("--screenshot=" + screenshotPng);
        args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
        args.emplace_back("--hide-scrollbars");
    }
    args.push_back("file://" + std::filesystem::absolute(htmlFile).string());
    const ToolRun run = runTool(args, {"HOME=" + profile.path()});
    return {run.exitCode, run.out, run.err};
}

std::string consoleLines(const std::string& log) {
    std::stringstream lines(log);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        // Matching lines keep their order and each ends in a newline, even a last one that had
        // none; a log without matches gives an empty string.
        if (line.find(":CONSOLE") != std::string::npos) found += line + "\n";
    }
    return found;
}

}  // namespace spoolcraft::test
