// Writes one model's tapes into a plug-in folder and its section into tapes.txt. Nothing is
// half-done: the manifest is written to a temporary file and the tapes into a new folder
// beside the model's; then the folder takes the old one's place (swapped in one step where
// the file system can, so the model always has a folder) and the manifest is renamed over
// tapes.txt, the old folder coming back when that rename fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tapes/TapeSet.h"
#include "tools/tapes/TapeMaking.h"

namespace spoolcraft::tools {

struct ModelTapes {
    int model = 0;
    std::array<MadeTape, kNoteSlotCount> keys{};
    // Nothing: the click file the folder has stays as it is.
    std::array<std::optional<std::vector<int16_t>>, kClickCount> clicks{};
    std::string comment;  // one line, written above the section (without '#')
};

struct WriteOutcome {
    std::vector<std::string> modelsWithoutSection;  // in the manifest as written: silent models
    std::vector<std::string> leftoversCleared;      // what an interrupted run had left, and was done with it
};

// Creates the plug-in folder, Content/ and plugin.json when missing (and removes the folders
// it made again when it fails). Holds the content folder's lock throughout and first clears
// what an interrupted run left. Throws ToolError; a signal ends it with nothing changed, or
// after the change is complete.
WriteOutcome writeModelTapes(const std::string& pluginFolder, const ModelTapes& tapes);

// The marker the instrument finds its folder by, as the demo content writes it.
extern const char* const kPluginMarkerText;

}  // namespace spoolcraft::tools
