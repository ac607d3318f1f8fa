// A SoundFont preset played through libfluidsynth, reverb and chorus off.
#pragma once

#include <memory>
#include <string>

#include "tools/tapes/SoundSource.h"

namespace spoolcraft::tools {

// preset: a General MIDI program number (0..127, bank 0), "BANK:PROGRAM", or a preset name
// (exactly, else ignoring case). Throws ToolError naming the file or the preset.
std::unique_ptr<SoundSource> openSoundFont(const std::string& path, const std::string& preset);

}  // namespace spoolcraft::tools
