// Where the file holding this code lies: the process's memory map names it, and the dynamic
// loader is asked when the map does not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace spoolcraft {

// One line of /proc/self/maps read as "%llx-%llx %7s %*s %*s %*s %n": start and end address,
// permissions, then offset, device and inode skipped, then where the path begins.
struct MapsLine {
    int conversions = 0;  // how many of the three stored conversions succeeded
    uint64_t startAddress = 0;
    uint64_t endAddress = 0;
    int pathPosition = 0;  // 0 when the line ended before the path position was reached
};

// Reads one line the way that format does, without depending on the process locale.
MapsLine parseMapsLine(const char* line);

// Outcome of scanning a memory map for the range that holds an address.
struct MapsLookup {
    bool lineFound = false;  // a line covered the address; it decided, even with an empty path
    std::string path;        // that line's path without line end and " (deleted)"
};

// Reads the map with a 4608-byte line buffer (longer lines are parsed in pieces) and stops
// at the first well-formed line whose range holds the address.
MapsLookup findMappedFile(std::FILE* maps, uint64_t address);

// The loader's answer made absolute: a relative name is placed below the working directory
// when that can be read (null when it cannot).
std::string absoluteLoaderPath(const char* fileName, const char* workingDirectory);

// Absolute path of the file (library or program) that holds this code, or empty.
std::string libraryFilePath();

}  // namespace spoolcraft
