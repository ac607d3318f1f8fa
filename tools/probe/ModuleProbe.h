// Opens a VST2 module the way a host does and reports what the host sees, then plays one
// note and reports its level. It uses nothing but the C and C++ runtimes, so it is built for
// every target and runs on the workstation itself, beside the plug-in.
#pragma once

#include <cstdio>

namespace spoolcraft::tools {

// Writes the report to `out`. Returns 0 when the module opened and played a sound, 1 (with
// the reason on standard error) when it could not be opened or used, 3 when it played
// samples that are not finite numbers, 5 when it played silence (tools/common/ExitCodes.h).
int probeModule(const char* path, int key, std::FILE* out);

}  // namespace spoolcraft::tools
