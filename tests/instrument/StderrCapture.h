// Collects what this process writes to standard error while it lives, from any thread.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace spoolcraft::test {

class StderrCapture {
public:
    StderrCapture() {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/spoolcraft-stderr-XXXXXX";
        const int created = mkstemp(path.data());
        if (created < 0) std::abort();
        close(created);
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        // Appending: a reader's position never moves where other threads write.
        const int appending = open(path.c_str(), O_WRONLY | O_APPEND);
        dup2(appending, STDERR_FILENO);
        close(appending);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        unlink(path.c_str());
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    std::string text() const {
        std::fflush(stderr);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path;
    int saved = -1;
};

}  // namespace spoolcraft::test
