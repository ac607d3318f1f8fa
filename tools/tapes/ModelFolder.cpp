#include "tools/tapes/ModelFolder.h"

#include <cstdint>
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
#include "tools/tapes/ManifestEdit.h"
#include "tools/tapes/TapeWav.h"

namespace spoolcraft::tools {

const char* const kPluginMarkerText = "{\"name\":\"Spoolcraft\",\"vendor\":\"RUNE987\"}\n";

namespace {

namespace fs = std::filesystem;

void makeFolder(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) throw ToolError("cannot create folder " + inQuotes(path) + ": " + error.message());
}

void removeAll(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
}

std::string sectionText(const ModelTapes& tapes) {
    std::string section = "tape " + std::string(kModelKeys[tapes.model]) + "\n";
    if (!tapes.comment.empty()) section += "# " + tapes.comment + "\n";
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
        section += noteLineFor(key, tapes.keys[static_cast<size_t>(key - kFirstTapeKey)]);
    }
    return section;
}

}  // namespace

void writeModelTapes(const std::string& pluginFolder, const ModelTapes& tapes) {
    const std::string content = contentFolderFor(pluginFolder);
    const std::string modelKey = kModelKeys[tapes.model];
    const std::string manifestPath = joinContentPath(content, "tapes.txt");
    std::string manifest;
    std::error_code error;
    if (fs::exists(manifestPath, error) && !readTextFile(manifestPath, manifest)) {
        throw ToolError("cannot read " + inQuotes(manifestPath));
    }
    // Worked out and written aside before any tape is, so a manifest that cannot be edited or
    // written stops the import while the old tapes and their note lines still belong together.
    const std::string edited = withModelSection(manifest, modelKey, sectionText(tapes));
    makeFolder(content);
    PendingFile manifestFile(manifestPath);
    manifestFile.writeAll(std::span(reinterpret_cast<const uint8_t*>(edited.data()), edited.size()));

    const std::string folder = parentOf(joinContentPath(content, tapeRelativePath(modelKey, "x")));
    const std::string staging = folder + ".new";
    const std::string retired = folder + ".old";
    removeAll(staging);
    makeFolder(staging);
    try {
        for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
            writeTapeWav(staging + "/" + noteTapeStem(key) + ".wav", tapes.keys[static_cast<size_t>(key - kFirstTapeKey)].samples);
        }
        for (int click = 1; click <= kClickCount; ++click) {
            const auto& samples = tapes.clicks[static_cast<size_t>(click - 1)];
            if (samples) writeTapeWav(staging + "/" + clickTapeStem(click) + ".wav", *samples);
        }
    } catch (...) {
        removeAll(staging);
        throw;
    }
    // Files of the old folder that were not written anew (kept clicks, the user's own files)
    // are carried over into the new folder before the swap.
    // A file that cannot be carried over stops the import before the swap: the old folder
    // is removed afterwards, and the file would be lost with it.
    const bool hadFolder = fs::is_directory(folder, error);
    if (hadFolder) {
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::path target = fs::path(staging) / entries->path().filename();
            std::error_code probe;
            if (!fs::exists(target, probe)) fs::copy(entries->path(), target, fs::copy_options::recursive, error);
        }
        if (error) {
            removeAll(staging);
            throw ToolError("cannot carry the files of " + inQuotes(folder) + " over: " + error.message());
        }
        removeAll(retired);
        fs::rename(folder, retired, error);
        if (error) {
            removeAll(staging);
            throw ToolError("cannot replace " + inQuotes(folder) + ": " + error.message());
        }
    }
    fs::rename(staging, folder, error);
    if (error) {
        const std::string why = error.message();
        if (hadFolder) fs::rename(retired, folder, error);
        removeAll(staging);
        throw ToolError("cannot move the new tapes into " + inQuotes(folder) + ": " + why);
    }
    // The tapes and the note lines change together: a manifest that fails to land takes the
    // old tapes back, and the old folder goes only once both are in place.
    try {
        manifestFile.commit();
    } catch (...) {
        std::error_code ignored;
        fs::rename(folder, staging, ignored);
        if (hadFolder) fs::rename(retired, folder, ignored);
        removeAll(staging);
        throw;
    }
    removeAll(retired);
    const std::string marker = pluginFolder + "/plugin.json";
    if (!fs::exists(marker, error)) writeFileAtomically(marker, std::string_view(kPluginMarkerText));
}

}  // namespace spoolcraft::tools
