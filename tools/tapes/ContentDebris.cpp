/*
 * Finds and clears what a stopped run left in a content folder, and guards that folder with an
 * flock on the directory itself. findLeftovers only looks; clearLeftovers acts on its list entry
 * by entry and throws at the first failure, leaving the rest as it was. Neither takes the lock,
 * and names alone do not tell a leftover from a folder being written, so a caller must settle the
 * lock first.
 */
#include "tools/tapes/ContentDebris.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tapes/TapeSet.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

namespace fs = std::filesystem;

// symlink_status does not follow links, so a link to a folder is not listed and clearLeftovers
// leaves it alone.
bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

}  // namespace

std::vector<Leftover> findLeftovers(const std::string& contentFolder) {
    std::vector<Leftover> found;
    const fs::path content(contentFolder);
    for (int model = 0; model < kModelCount; ++model) {
        const std::string key = kModelKeys[model];
        const fs::path folder = content / "Tapes" / key;
        if (isFolder(fs::path(folder.string() + ".new"))) found.push_back({"Tapes/" + key + ".new", false});
        // With the model's folder gone, .old is the copy to keep; with the folder present, it is
        // surplus and may go.
        if (isFolder(fs::path(folder.string() + ".old"))) found.push_back({"Tapes/" + key + ".old", !isFolder(folder)});
    }
    std::error_code error;
    std::vector<std::string> manifests;
    // An error ends the walk quietly: a content folder that does not exist yields no manifests
    // rather than an exception.
    for (fs::directory_iterator entries(content, error); !error && entries != fs::directory_iterator();
         entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.starts_with(".tapes.txt.")) manifests.push_back(name);
    }
    // Directory order is unspecified; sorting gives the same report each time.
    std::sort(manifests.begin(), manifests.end());
    for (const std::string& name : manifests) found.push_back({name, false});
    return found;
}

std::vector<std::string> clearLeftovers(const std::string& contentFolder) {
    std::vector<std::string> done;
    for (const Leftover& leftover : findLeftovers(contentFolder)) {
        const fs::path path = fs::path(contentFolder) / leftover.name;
        std::error_code error;
        if (leftover.restores) {
            // Cuts the four characters of ".old": "Tapes/cello.old" becomes "Tapes/cello".
            const std::string folder = leftover.name.substr(0, leftover.name.size() - 4);
            fs::rename(path, fs::path(contentFolder) / folder, error);
            if (error) throw ToolError("cannot put " + inQuotes(path.string()) + " back: " + error.message());
            done.push_back("put back " + folder + ", which an interrupted run had left as " + leftover.name);
            continue;
        }
        fs::remove_all(path, error);
        if (error) throw ToolError("cannot remove the leftover " + inQuotes(path.string()) + ": " + error.message());
        done.push_back("removed " + leftover.name + ", left by an interrupted run");
    }
    return done;
}

ContentLock::ContentLock(const std::string& contentFolder) {
    descriptor_ = ::open(contentFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0)
        throw ToolError("cannot open the folder " + inQuotes(contentFolder) + ": " + std::strerror(errno));
    // LOCK_NB makes a second writer fail at once instead of waiting.
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        // Kept because close may overwrite errno.
        const int why = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        if (why == EWOULDBLOCK) {
            throw ToolError("another import or sample is writing into " + inQuotes(contentFolder) +
                            "; try again once it is done");
        }
        throw ToolError("cannot lock the folder " + inQuotes(contentFolder) + ": " + std::strerror(why));
    }
}

ContentLock::~ContentLock() {
    // Closing the descriptor releases the lock.
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool ContentLock::heldByAnother(const std::string& contentFolder) {
    const int descriptor = ::open(contentFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    // A shared lock is refused only while someone holds the exclusive one, so several checks can
    // probe together. The close below gives it back.
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

}  // namespace spoolcraft::tools
