/*
 * Formats into a 512-byte stack buffer before writing, so text beyond 511 characters is cut and a
 * formatting error prints nothing.
 */
#include <cstdarg>
#include <cstdio>

#include "framework/Plugin.h"

namespace mpc {

void logMessage(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) return;
    std::fputs("[plugin] ", stderr);
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

}  // namespace mpc
