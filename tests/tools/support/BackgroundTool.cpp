/*
 * Runs one child program beside the test and follows it until it is reaped. The constructor builds
 * the environment, argument list and redirections, then spawns; standard output goes to a file in
 * the object's own folder, standard error to a file or a pseudo-terminal. Everything after that is
 * polling: both waits and signal() go through running(), which reaps the child once and keeps its
 * result in status_. While status_ is empty and pid_ is positive, the pid still belongs to this
 * child, and the destructor relies on that to kill and reap it.
 */
#include "tests/tools/support/BackgroundTool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace spoolcraft::test {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

BackgroundTool::BackgroundTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
                               ErrorTo errorTo) {
    // The child's whole environment is built here: after a fork, only the parent may allocate.
    std::vector<std::string> environment;
    // An inherited variable that extraEnvironment also names is dropped, so the child sees one
    // value: HOME=/a here and HOME=/b in the extras leave only HOME=/b.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // Both pointer arrays borrow the strings' own storage, so environment and args must stay
    // unchanged until the spawn returns. Each array ends with a null pointer.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, folder_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string errorPath = folder_.file("err");
    if (errorTo == ErrorTo::Terminal) {
        // Non-blocking, so err() can take what is there and return; close-on-exec, so the child
        // does not inherit this side.
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
        errorPath = ::ptsname(terminal_);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
    // The child starts with no signal blocked, whatever the test's threads block.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int result = ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn call returns its error number directly, hence strerror(result) and not errno.
    if (result != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(result));
    }
}

BackgroundTool::~BackgroundTool() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (terminal_ >= 0) ::close(terminal_);
}

std::string BackgroundTool::err() const {
    if (terminal_ < 0) return readText(folder_.file("err"));
    // Bytes read from a terminal cannot be read again, so they gather in fromTerminal_ and each
    // call returns the whole text so far. The loop stops when read gives nothing more or fails, as
    // it does with no output waiting.
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(terminal_, buffer, sizeof buffer)) > 0) fromTerminal_.append(buffer, static_cast<size_t>(got));
    return fromTerminal_;
}

void BackgroundTool::signal(int signalNumber) {
    // A reaped pid may be given to another process, so running() is asked first.
    if (running()) ::kill(pid_, signalNumber);
}

bool BackgroundTool::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. Once it returns the pid, exit code 3
    // is stored as 3, and an end by SIGTERM as -1.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

std::optional<int> BackgroundTool::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
    return status_;
}

bool BackgroundTool::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Whether it still runs is asked first, so text written just before it ended counts.
        const bool alive = running();
        if (err().find(text) != std::string::npos) return true;
        if (!alive || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace spoolcraft::test
