// spoolcraft-probe: prints what a host sees of a VST2 module and plays one note through it
// (see ModuleProbe.h), for checking an installed plug-in on the workstation itself.
//
//   spoolcraft-probe <module.so> [key]
//
// Exit status: 0 the module opened and played, 1 it could not be opened or used, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/probe/ModuleProbe.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: spoolcraft-probe <module.so> [key, 60 when left out]\n");
        return 2;
    }
    char* end = nullptr;
    const long key = argc == 3 ? std::strtol(argv[2], &end, 10) : 60;
    if (argc == 3 && (*end != '\0' || key < 0 || key > 127)) {
        std::fprintf(stderr, "spoolcraft-probe: the key is a number from 0 to 127\n");
        return 2;
    }
    return spoolcraft::tools::probeModule(argv[1], static_cast<int>(key), stdout);
}
