// Standard MIDI Files, formats 0 and 1: every track merged into one time-ordered list of
// short messages, with tempo changes from any track honoured. SMPTE time division is read
// too. System exclusive and meta events other than tempo are not passed on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/render/Score.h"

namespace spoolcraft::tools {

// Throws ToolError describing the first problem found (without the file name).
Score parseMidiFile(std::span<const uint8_t> bytes);

// Throws ToolError "cannot read MIDI file ..." or "malformed MIDI file '<path>': ...".
Score readMidiFile(const std::string& path);

}  // namespace spoolcraft::tools
