// Writes one model's tapes into a plug-in folder and its section into tapes.txt. Nothing is
// half-done: the manifest is written to a temporary file and the tapes into a new folder
// beside the model's; then the folder takes the old one's place and the manifest is renamed
// over tapes.txt, the old folder coming back when that rename fails.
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

// Creates the plug-in folder, Content/ and plugin.json when missing. Throws ToolError.
void writeModelTapes(const std::string& pluginFolder, const ModelTapes& tapes);

// The marker the instrument finds its folder by, as the demo content writes it.
extern const char* const kPluginMarkerText;

}  // namespace spoolcraft::tools
