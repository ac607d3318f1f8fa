/*
 * Runs a program in a forked child with its output sent to files, and offers the small file and
 * environment helpers that tests need around that. runTool creates a TempFolder for the two
 * capture files, waits for the child to end, and reads both files before the folder is removed on
 * return. Because the output goes to files and not pipes, a child that prints a lot cannot block
 * while the parent waits.
 */
#include "tests/tools/support/ToolRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace spoolcraft::test {

ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment) {
    TempFolder capture;
    const std::string outPath = capture.file("out");
    const std::string errPath = capture.file("err");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child leaves through _exit, so it neither runs the parent's exit handlers nor
        // flushes stdio buffers copied by fork. 126 means the capture files could not be opened,
        // 127 that the program could not be started.
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // A tool that reads its input sees end of file instead of waiting on the terminal.
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
        for (const std::string& entry : extraEnvironment) {
            // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
            const size_t equals = entry.find('=');
            if (equals == std::string::npos) {
                ::unsetenv(entry.c_str());
                continue;
            }
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // waitpid fails when a signal interrupts it, so the wait is repeated.
    while (::waitpid(child, &status, 0) < 0) {
    }
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(outPath);
    run.err = readText(errPath);
    return run;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "spoolcraft-tools-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so the pattern itself becomes the path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool fileExists(const std::string& path) {
    // True for folders as well; a symbolic link counts only if its target exists.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

}  // namespace spoolcraft::test
