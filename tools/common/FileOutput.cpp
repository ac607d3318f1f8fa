#include "tools/common/FileOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason() { return std::strerror(errno); }

// mkstemp makes the file private; the finished file gets the usual permissions.
void applyUsualPermissions(int descriptor) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(descriptor, 0666 & ~mask);
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

PendingFile::PendingFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
    const std::string folder = folderOf(finalPath_);
    const std::string name = nameOf(finalPath_);
    if (name.empty()) throw ToolError("cannot write " + inQuotes(finalPath_) + ": the path names no file");
    struct stat info {};
    if (::stat(finalPath_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": it is a folder");
    }
    if (::stat(folder.c_str(), &info) != 0) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": folder " + inQuotes(folder) + ": " + reason());
    }
    if (!S_ISDIR(info.st_mode)) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + inQuotes(folder) + " is not a folder");
    }
    std::string pattern = folder + "/." + name + ".XXXXXX";
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": cannot create a file in " + inQuotes(folder) +
                        ": " + reason());
    }
    temporaryPath_ = pattern;
    applyUsualPermissions(descriptor_);
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!committed_ && !temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

void PendingFile::writeAll(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
        done += static_cast<size_t>(written);
    }
}

void PendingFile::commit() {
    if (descriptor_ >= 0) {
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        if (result != 0) throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
    }
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
    }
    committed_ = true;
}

void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    PendingFile file(path);
    file.writeAll(bytes);
    file.commit();
}

void writeFileAtomically(const std::string& path, std::string_view text) {
    writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> readWholeFile(const std::string& path, const char* whatItIs) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw ToolError(std::string("cannot read ") + whatItIs + " " + inQuotes(path) + ": " + reason());
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        throw ToolError(std::string("cannot read ") + whatItIs + " " + inQuotes(path) + ": it is a folder");
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[16384];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const std::string why = reason();
            ::close(descriptor);
            throw ToolError(std::string("cannot read ") + whatItIs + " " + inQuotes(path) + ": " + why);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(descriptor);
    return bytes;
}

}  // namespace spoolcraft::tools
