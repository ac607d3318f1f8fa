// Whole files read into memory: the manifest as text, the tapes as bytes. Binary mode, so
// the bytes are those of the file on every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spoolcraft {

// An empty file is a success with no bytes. False (and no bytes) when the file cannot be
// opened or read, also for a folder.
bool readTextFile(const std::string& path, std::string& text);
bool readBinaryFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace spoolcraft
