// Tapes as the instrument reads them: 16-bit mono WAV files at 44.1 kHz.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace spoolcraft::tools {

// Written under a temporary name and renamed when complete; throws ToolError.
void writeTapeWav(const std::string& path, std::span<const int16_t> samples);

}  // namespace spoolcraft::tools
