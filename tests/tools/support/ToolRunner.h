// Runs a built tool as a user would, in a child process, and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace spoolcraft::test {

struct ToolRun {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// args[0] is the program; extraEnvironment holds "NAME=value" entries added for the child,
// and plain "NAME" entries removed from its environment.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {});

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

std::string readText(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// Value of an environment variable, or the fallback when unset or empty.
std::string environmentOr(const char* name, const std::string& fallback);

}  // namespace spoolcraft::test
