// spoolcraft-probe: prints what a host sees of a VST2 module and plays one note through it
// (see ModuleProbe.h), for checking an installed plug-in on the workstation itself.
//
//   spoolcraft-probe <module.so> [key]
//
// Exit statuses as every tool of the project has them (tools/common/ExitCodes.h), and the
// probe's own: 3 samples that are not finite numbers, 5 the module played silence.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/ExitCodes.h"
#include "tools/probe/ModuleProbe.h"

namespace {

constexpr const char* kUsage = "usage: spoolcraft-probe <module.so> [key, 60 when left out]\n";

void printHelp() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "Opens a VST2 module as a host does, prints what the host sees and plays one note\n"
        "through it, printing its peak level.\n\n",
        stdout);
    const std::string table = spoolcraft::tools::exitStatusHelp(
        "  3  the module played samples that are not finite numbers\n"
        "  5  the module played silence (is its Content/ folder in place?)\n",
        "the module opened and played a sound");
    std::fputs(table.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace spoolcraft::tools;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printHelp();
        return kExitSuccess;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("spoolcraft-probe %s\n", SPOOLCRAFT_PROBE_VERSION);
        return kExitSuccess;
    }
    if (argc < 2 || argc > 3) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // An option it does not have is not taken for a module's file name.
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "spoolcraft-probe: unknown option %s (it has --help and --version)\n", argv[1]);
        return kExitUsage;
    }
    char* end = nullptr;
    const long key = argc == 3 ? std::strtol(argv[2], &end, 10) : 60;
    if (argc == 3 && (*end != '\0' || key < 0 || key > 127)) {
        std::fprintf(stderr, "spoolcraft-probe: the key is a number from 0 to 127\n");
        return kExitUsage;
    }
    return spoolcraft::tools::probeModule(argv[1], static_cast<int>(key), stdout);
}
