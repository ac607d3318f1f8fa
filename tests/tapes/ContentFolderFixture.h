// The loading tests' content folder. The process's content folder is fixed at first use, so
// a test environment points MPC_PLUGIN_FOLDER at a fresh temporary plug-in folder before any
// test runs; each test then lays out its own Content inside it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spoolcraft::test {

// The plug-in folder this test program uses.
const std::string& pluginFolderForTests();

// pluginFolderForTests() + "/Content/" + relative.
std::string contentFile(std::string_view relative);

// Empties the content folder.
void clearContent();

void writeContentFile(std::string_view relative, std::string_view text);
void writeContentFile(std::string_view relative, std::span<const uint8_t> bytes);

// Content/Tapes/<model key>/<name>.wav holding `frames` samples of one value.
void writeConstantTape(std::string_view modelKey, std::string_view name, int16_t value, size_t frames = 64);

// All eight clicks of a model; click k holds the value base + k.
void writeClicks(std::string_view modelKey, int16_t base);

}  // namespace spoolcraft::test
