// Output files that never appear half-written: the data go to a temporary file in the
// final folder, which is renamed over the final name only once it is complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spoolcraft::tools {

class PendingFile {
public:
    // Creates the temporary file; throws ToolError naming the path when it cannot.
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int descriptor() const { return descriptor_; }
    // Someone else (a library that closes what it was given) now owns the descriptor.
    void releaseDescriptor() { descriptor_ = -1; }
    const std::string& finalPath() const { return finalPath_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

    void writeAll(std::span<const uint8_t> bytes);
    // Closes the descriptor if still owned and renames; throws ToolError on failure.
    void commit();

private:
    std::string finalPath_;
    std::string temporaryPath_;
    int descriptor_ = -1;
    bool committed_ = false;
};

void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
void writeFileAtomically(const std::string& path, std::string_view text);

// Throws ToolError naming the path and the reason.
std::vector<uint8_t> readWholeFile(const std::string& path, const char* whatItIs = "file");

std::string folderOf(const std::string& path);

}  // namespace spoolcraft::tools
