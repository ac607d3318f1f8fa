/*
 * Keeps one temporary plug-in folder for the whole run and writes test files below its Content
 * subfolder. The global environment creates the folder, exports its path and lays out an empty
 * Content; the path helpers dereference that folder, so they may be called only between SetUp and
 * TearDown.
 */
#include "tests/tapes/ContentFolderFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {

namespace {

std::unique_ptr<TempFolder> pluginFolder;

class ContentFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        pluginFolder = std::make_unique<TempFolder>();
        setenv("MPC_PLUGIN_FOLDER", pluginFolder->path().c_str(), 1);
        clearContent();
    }
    void TearDown() override { pluginFolder.reset(); }
};

// Registered during static initialisation, ahead of the test run; googletest takes ownership of
// the object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ContentFolderEnvironment);

}  // namespace

const std::string& pluginFolderForTests() { return pluginFolder->path(); }

std::string contentFile(std::string_view relative) {
    return pluginFolderForTests() + "/Content/" + std::string(relative);
}

void clearContent() {
    const std::string content = pluginFolderForTests() + "/Content";
    // A missing folder is no error for remove_all, so the first call from SetUp works too.
    std::filesystem::remove_all(content);
    makeFolders(content);
}

void writeContentFile(std::string_view relative, std::string_view text) { writeFile(contentFile(relative), text); }

void writeContentFile(std::string_view relative, std::span<const uint8_t> bytes) {
    writeFile(contentFile(relative), bytes);
}

void writeConstantTape(std::string_view modelKey, std::string_view name, int16_t value, size_t frames) {
    const std::string relative = "Tapes/" + std::string(modelKey) + "/" + std::string(name) + ".wav";
    writeContentFile(relative, constantTapeWav(value, frames));
}

void writeClicks(std::string_view modelKey, int16_t base) {
    // Base 100 gives click1 the value 101 and click8 the value 108, so each click can be told
    // apart by its samples.
    for (int click = 1; click <= 8; ++click) {
        writeConstantTape(modelKey, "click" + std::to_string(click), static_cast<int16_t>(base + click));
    }
}

}  // namespace spoolcraft::test
