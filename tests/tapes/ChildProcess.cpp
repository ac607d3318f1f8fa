/*
 * Builds the argument and environment lists as owned strings, starts the child on them, and drains
 * its standard output to the end before collecting the exit status. A failure up to the spawn
 * returns a result with started still false. The other helpers let a test find its own binary to
 * start again and read back a key=value report.
 */
#include "tests/tapes/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace spoolcraft::test {

namespace {

// Null, as from an unset variable, gives no words, so the program itself becomes argv[0]. Quotes
// have no special meaning.
std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text != nullptr ? text : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The pointers borrow from the strings, which must stay alive and unchanged until the spawn. The
// closing null marks the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::optional<std::string>>& changes, bool captureErrors) {
    ChildResult result;
    std::vector<std::string> argv = splitWords(std::getenv("SPOOLCRAFT_TEST_EMULATOR"));
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Changed names are left out here and added below if they have a value, so a replaced
        // variable does not appear twice.
        if (changes.count(name) == 0) env.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return result;
    // Standard error goes to a file, read once the child has ended: a child that writes much
    // there can never block on a pipe nobody reads yet.
    std::FILE* errorFile = captureErrors ? std::tmpfile() : nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    if (errorFile != nullptr) posix_spawn_file_actions_adddup2(&actions, fileno(errorFile), STDERR_FILENO);
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> envPointers = pointersTo(env);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see end of file.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        if (errorFile != nullptr) std::fclose(errorFile);
        return result;
    }
    result.started = true;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after draining: a child blocked on a full pipe would never exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps the exit code -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (errorFile != nullptr) {
        // The child's descriptor shares its file offset with this one, so the position is at the
        // end of what it wrote.
        std::rewind(errorFile);
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, errorFile)) > 0;)
            result.errors.append(buffer, got);
        std::fclose(errorFile);
    }
    return result;
}

std::string ownProgramPath() {
    char path[4096];
    // readlink adds no NUL; the returned length bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, static_cast<size_t>(length));
}

std::map<std::string, std::string> parseKeyValueLines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign: "a=b=c" stores "b=c" under "a". A repeated key keeps
        // its last value.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

}  // namespace spoolcraft::test
