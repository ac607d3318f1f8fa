// Runs a program as a child process with an environment of the test's choosing and returns
// what it wrote to standard output (and, when asked, to standard error). Under cross testing the program is started
// through the emulator named by SPOOLCRAFT_TEST_EMULATOR (words separated by spaces).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace spoolcraft::test {

struct ChildResult {
    bool started = false;
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string output;
    std::string errors;  // standard error, when captured
};

// changes: variables to set (a value) or remove (nullopt); the rest of the environment is
// inherited. Standard error is the test's own unless captureErrors asks for it in `errors`.
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::optional<std::string>>& changes, bool captureErrors = false);

// The path of the running test program.
std::string ownProgramPath();

// "key=value" lines as a map.
std::map<std::string, std::string> parseKeyValueLines(const std::string& text);

}  // namespace spoolcraft::test
