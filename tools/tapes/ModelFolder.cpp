#include "tools/tapes/ModelFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

#include "tapes/PathText.h"
#include "tapes/PluginFolder.h"
#include "tapes/TapeLoading.h"
#include "tapes/TapeManifest.h"
#include "tapes/WholeFile.h"
#include "tools/common/FileOutput.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/ContentDebris.h"
#include "tools/tapes/InterruptGuard.h"
#include "tools/tapes/ManifestEdit.h"
#include "tools/tapes/TapeWav.h"

namespace spoolcraft::tools {

const char* const kPluginMarkerText = "{\"name\":\"Spoolcraft\",\"vendor\":\"RUNE987\"}\n";

namespace {

namespace fs = std::filesystem;

void removeAll(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
}

// The folders of the path that do not exist yet, outermost first.
std::vector<std::string> missingFolders(const std::string& path) {
    std::vector<std::string> missing;
    std::error_code error;
    for (fs::path folder(path); !folder.empty() && !fs::exists(folder, error); folder = folder.parent_path()) {
        missing.insert(missing.begin(), folder.string());
        if (folder == folder.parent_path()) break;
    }
    return missing;
}

// Folders this run made, removed again (innermost first) when it fails: an import that
// writes nothing leaves no empty tree behind. Only empty ones go.
class MadeFolders {
public:
    void make(const std::string& path) {
        const std::vector<std::string> missing = missingFolders(path);
        std::error_code error;
        fs::create_directories(path, error);
        made_.insert(made_.end(), missing.begin(), missing.end());
        if (error) throw ToolError("cannot create folder " + inQuotes(path) + ": " + error.message());
    }
    void keep() { made_.clear(); }
    ~MadeFolders() {
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) ::rmdir(folder->c_str());
    }

private:
    std::vector<std::string> made_;
};

std::string sectionText(const ModelTapes& tapes) {
    std::string section = "tape " + std::string(kModelKeys[tapes.model]) + "\n";
    if (!tapes.comment.empty()) section += "# " + manifestCommentText(tapes.comment) + "\n";
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
        section += noteLineFor(key, tapes.keys[static_cast<size_t>(key - kFirstTapeKey)]);
    }
    return section;
}

// The system's reason a file cannot be read, for the message.
std::string readFailure(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::strerror(errno);
    ::close(descriptor);
    return "a read failed";
}

// Swaps the two folders in one step where the file system can (every state in between has
// a model folder); false when it cannot, errno set.
bool exchangeFolders(const std::string& a, const std::string& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void carryOver(const std::string& folder, const std::string& staging) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path target = fs::path(staging) / entries->path().filename();
        std::error_code probe;
        if (!fs::exists(target, probe)) fs::copy(entries->path(), target, fs::copy_options::recursive, error);
    }
    if (error) throw ToolError("cannot carry the files of " + inQuotes(folder) + " over: " + error.message());
}

}  // namespace

WriteOutcome writeModelTapes(const std::string& pluginFolder, const ModelTapes& tapes) {
    const std::string content = contentFolderFor(pluginFolder);
    const std::string modelKey = kModelKeys[tapes.model];
    const std::string manifestPath = joinContentPath(content, "tapes.txt");
    // Declared first, so it goes last: the signal that stopped the run ends the process only
    // once the temporary files below are gone.
    const InterruptGuard interrupts;
    MadeFolders made;
    made.make(content);
    // Held from before the manifest is read, so a second run cannot edit the same old text.
    const ContentLock lock(content);
    std::string manifest;
    std::error_code error;
    if (fs::exists(manifestPath, error) && !readTextFile(manifestPath, manifest)) {
        throw ToolError("cannot read " + inQuotes(manifestPath) + ": " + readFailure(manifestPath));
    }
    // Worked out and written aside before any tape is, so a manifest that cannot be edited or
    // written stops the import while the old tapes and their note lines still belong together.
    const std::string edited = withModelSection(manifest, modelKey, sectionText(tapes));
    WriteOutcome outcome;
    for (int model = 0; model < kModelCount; ++model) {
        if (!findSection(edited, kModelKeys[model]).found) outcome.modelsWithoutSection.push_back(kModelKeys[model]);
    }
    outcome.leftoversCleared = clearLeftovers(content);
    PendingFile manifestFile(manifestPath);
    manifestFile.writeAll(std::span(reinterpret_cast<const uint8_t*>(edited.data()), edited.size()));

    const std::string folder = parentOf(joinContentPath(content, tapeRelativePath(modelKey, "x")));
    const std::string staging = folder + ".new";
    const std::string retired = folder + ".old";
    made.make(staging);
    try {
        for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
            interrupts.stopIfInterrupted();
            writeTapeWav(staging + "/" + noteTapeStem(key) + ".wav",
                         tapes.keys[static_cast<size_t>(key - kFirstTapeKey)].samples);
        }
        for (int click = 1; click <= kClickCount; ++click) {
            const auto& samples = tapes.clicks[static_cast<size_t>(click - 1)];
            if (samples) writeTapeWav(staging + "/" + clickTapeStem(click) + ".wav", *samples);
        }
        // Files of the old folder that were not written anew (kept clicks, the user's own
        // files) are carried over into the new folder before the swap. One that cannot be
        // stops the import: the old folder goes afterwards, and the file would go with it.
        const bool hadFolder = fs::is_directory(folder, error);
        if (hadFolder) carryOver(folder, staging);
        interrupts.stopIfInterrupted();

        // The renames and the manifest's own rename: never split by a signal.
        std::string oldTapes;  // where the old folder is once the new one is in place
        {
            const InterruptGuard::Blocked blocked;
            if (hadFolder && exchangeFolders(staging, folder)) {
                oldTapes = staging;
            } else {
                if (hadFolder) {
                    fs::rename(folder, retired, error);
                    if (error) throw ToolError("cannot replace " + inQuotes(folder) + ": " + error.message());
                    oldTapes = retired;
                }
                fs::rename(staging, folder, error);
                if (error) {
                    const std::string why = error.message();
                    if (hadFolder) fs::rename(retired, folder, error);
                    throw ToolError("cannot move the new tapes into " + inQuotes(folder) + ": " + why);
                }
            }
            // The tapes and the note lines change together: a manifest that fails to land
            // takes the old tapes back.
            try {
                manifestFile.commit();
            } catch (...) {
                std::error_code ignored;
                if (oldTapes == staging) {
                    exchangeFolders(staging, folder);
                } else {
                    fs::rename(folder, staging, ignored);
                    if (hadFolder) fs::rename(retired, folder, ignored);
                }
                throw;
            }
        }
        made.keep();
        if (!oldTapes.empty()) removeAll(oldTapes);
    } catch (...) {
        removeAll(staging);
        throw;
    }
    const std::string marker = pluginFolder + "/plugin.json";
    if (!fs::exists(marker, error)) writeFileAtomically(marker, std::string_view(kPluginMarkerText));
    return outcome;
}

}  // namespace spoolcraft::tools
