// The exit statuses of every host-side tool, one table for all: the same number means the
// same thing in each tool, and each tool's --help ends with the lines that apply to it.
// Free of other libraries, so the probe (built for the device too) shares it.
#pragma once

#include <string>

namespace spoolcraft::tools {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;         // a file, plug-in or value could not be used
constexpr int kExitUsage = 2;           // the command line itself is wrong
constexpr int kExitNonFiniteAudio = 3;  // the plug-in produced NaN or infinity
constexpr int kExitStrictWarning = 4;   // --strict and a warning was given
constexpr int kExitSilentOrWrong = 5;   // something will be silent or wrong

// "Exit status:" and the three statuses every tool has, then the tool's own lines (each
// "  N  what it means\n"); `done` says what 0 means for the tool.
inline std::string exitStatusHelp(const std::string& ownLines = {}, const std::string& done = "done") {
    return "Exit status:\n"
           "  0  " +
           done +
           "\n"
           "  1  a file, plug-in or value could not be used\n"
           "  2  the command line is wrong (an unknown option or subcommand, a bad value)\n" +
           ownLines;
}

}  // namespace spoolcraft::tools
