// Whole files read into memory: the manifest as text, the tapes as bytes, each through the
// bounded regular-file reader (tapes/BoundedFile.h) at the bound of what it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tapes/BoundedFile.h"

namespace spoolcraft {

// An empty file is a success with no bytes. False (and no bytes) when the file cannot be
// opened or read, is no regular file (a folder, a FIFO, a device) or passes its bound:
// kMaxTextFileBytes for text, kMaxTapeFileBytes for a tape's bytes.
bool readTextFile(const std::string& path, std::string& text);
bool readBinaryFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace spoolcraft
