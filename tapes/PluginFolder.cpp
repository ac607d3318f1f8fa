#include "tapes/PluginFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "tapes/LibraryFilePath.h"
#include "tapes/PathText.h"

namespace spoolcraft {

namespace {

constexpr int kMarkerCandidates = 4;  // the folder, its parent, grandparent and great-grandparent

// A plug-in folder, then the fallback of the layout when no marker was found.
std::string folderForLayout(const std::string& libraryFolder, const MarkerCheck& markerExists) {
    const std::string above = parentOf(libraryFolder);
    if (nameOf(libraryFolder) == "MacOS" && nameOf(above) == "Contents") {
        // Bundle: .../Name.bundle/Contents/MacOS/library; markers are looked for beside the bundle.
        const std::string& contents = above;
        std::string found = findMarkerFolder(parentOf(parentOf(contents)), markerExists);
        if (!found.empty()) return found;
        return contents + "/Resources";
    }
    std::string found = findMarkerFolder(libraryFolder, markerExists);
    if (!found.empty()) return found;
    // A library kept in a folder named VST belongs to the folder above it.
    if (nameOf(libraryFolder) == "VST") return above;
    return libraryFolder;
}

}  // namespace

bool markerFileOpens(const std::string& markerFile) {
    // Without blocking: a FIFO named plugin.json opens at once, as any file does.
    const int descriptor = ::open(markerFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

std::string findMarkerFolder(std::string_view startFolder, const MarkerCheck& markerExists) {
    std::string candidate(startFolder);
    for (int tried = 0; tried < kMarkerCandidates; ++tried) {
        if (candidate.empty()) return {};
        if (markerExists(candidate + "/plugin.json")) return candidate;
        std::string next = parentOf(candidate);
        if (next == candidate) return {};  // the root is its own parent
        candidate = std::move(next);
    }
    return {};
}

bool pluginFolderFromEnvironment(const char* value, std::string& folder) {
    if (value == nullptr || value[0] == '\0') return false;
    folder = normalisePath(value);
    return true;
}

std::string pluginFolderFromLibrary(std::string_view libraryPath, const MarkerCheck& markerExists) {
    const std::string path = normalisePath(libraryPath);
    if (path.empty()) return {};
    return folderForLayout(parentOf(path), markerExists);
}

std::string findPluginFolder() {
    std::string folder;
    if (pluginFolderFromEnvironment(std::getenv("MPC_PLUGIN_FOLDER"), folder)) return folder;
    return pluginFolderFromLibrary(libraryFilePath(), markerFileOpens);
}

std::string contentFolderFor(std::string_view pluginFolder) {
    if (pluginFolder.empty()) return "Content";
    return std::string(pluginFolder) + "/Content";
}

const std::string& contentFolder() {
    // A function-local static is initialised exactly once, even when several loader threads
    // of several instruments get here together.
    static const std::string folder = contentFolderFor(findPluginFolder());
    return folder;
}

std::string joinContentPath(std::string_view contentFolder, std::string_view relative) {
    const std::string normalised = normalisePath(relative);
    const size_t first = normalised.find_first_not_of('/');
    const std::string_view below =
        first == std::string::npos ? std::string_view() : std::string_view(normalised).substr(first);
    std::string path;
    path.reserve(contentFolder.size() + 1 + below.size());
    path.append(contentFolder);
    path.push_back('/');
    path.append(below);
    return path;
}

std::string resolveContentPath(std::string_view relative) { return joinContentPath(contentFolder(), relative); }

}  // namespace spoolcraft
