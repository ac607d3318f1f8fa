// When this test program is started with SPOOLCRAFT_FOLDER_PROBE set, it reports what the
// real folder discovery finds in its fresh process and exits before any test runs. The
// tests copy the program into plug-in folder layouts and start it there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tapes/LibraryFilePath.h"
#include "tapes/PluginFolder.h"
#include "tests/tapes/ChildProcess.h"

namespace spoolcraft::test {
namespace {

[[noreturn]] void runProbe(const std::string& mode) {
    // The file holding the code is replaced on disk, as an update of an installed plug-in does.
    if (mode == "delete-self") unlink(ownProgramPath().c_str());
    std::string report;
    report += "library=" + libraryFilePath() + "\n";
    report += "folder=" + findPluginFolder() + "\n";
    report += "tapes=" + resolveContentPath("tapes.txt") + "\n";
    if (mode == "change-later") {
        setenv("MPC_PLUGIN_FOLDER", "/somewhere/else", 1);
        report += "folderLater=" + findPluginFolder() + "\n";
        report += "tapesLater=" + resolveContentPath("tapes.txt") + "\n";
    }
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

const bool probeRequested = [] {
    const char* mode = std::getenv("SPOOLCRAFT_FOLDER_PROBE");
    if (mode != nullptr) runProbe(mode);
    return false;
}();

}  // namespace
}  // namespace spoolcraft::test
