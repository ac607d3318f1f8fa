// Output files that never appear half-written, and outputs that are not files at all.
//
// A regular file or a new path: the data go to a temporary file in the final folder, which
// is renamed over the final name only once it is complete. A symbolic link to a regular
// file: the same, over the file it points to, so the link stays a link. Standard output
// ("-"), a device or a FIFO, directly or through a link: the data collect in an unnamed
// scratch file (libsndfile needs to seek) and are copied there in place once complete, so
// nothing is ever renamed over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spoolcraft::tools {

// The output name that means standard output.
constexpr std::string_view kStandardOutputName = "-";

// How a stream target (standard output, a device, a FIFO) gets its data.
enum class StreamWriting {
    Gathered,  // collected in the scratch file and copied out at commit (for writers that seek)
    Direct,    // written straight through as it comes (for writers that never seek)
};

class PendingFile {
public:
    // Creates the temporary file (and opens a stream target); throws ToolError naming the
    // path when it cannot, or when the path is a folder or a socket.
    explicit PendingFile(std::string finalPath, StreamWriting streamWriting = StreamWriting::Gathered);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // A seekable descriptor for the data, whatever the target is (the stream itself when
    // it is written directly).
    int descriptor() const { return descriptor_; }
    // Someone else (a library that closes what it was given) now owns the descriptor.
    void releaseDescriptor() { descriptor_ = -1; }
    const std::string& finalPath() const { return finalPath_; }
    // True for standard output, a device or a FIFO: written in place, never renamed over.
    bool streams() const { return streamTarget_ >= 0; }

    void writeAll(std::span<const uint8_t> bytes);
    // Closes the descriptor if still owned, then renames or copies; throws ToolError on failure.
    void commit();

private:
    void openStreamTarget(const std::string& path);
    void copyScratchToStreamTarget();

    std::string finalPath_;
    std::string renamePath_;     // where the finished file is renamed to (atomic outputs)
    std::string temporaryPath_;  // empty for a stream: its scratch file has no name
    int descriptor_ = -1;
    int scratchCopy_ = -1;   // the stream's scratch file, kept open to copy it out
    int streamTarget_ = -1;  // where a stream goes; -1 for atomic outputs
    bool ownsStreamTarget_ = false;
    bool direct_ = false;  // a stream written straight through, without scratch file
    bool committed_ = false;
};

// From now on SIGINT, SIGTERM and SIGHUP remove every pending temporary file before the
// process ends of the signal as it would have without this.
void removePendingFilesOnStopSignals();

// Through a PendingFile, so "-", devices and FIFOs work as above.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
void writeFileAtomically(const std::string& path, std::string_view text);

// Reads a regular file of at most maxBytes without blocking on what the path names
// (tapes/BoundedFile.h). Throws ToolError naming the path and the reason: a FIFO, a device
// or a folder, a file past the bound, or the system's reason.
std::vector<uint8_t> readWholeFile(const std::string& path, const char* whatItIs, size_t maxBytes);
// Standard input read to its end, at most maxBytes (a ToolError past that or on a failed read).
std::vector<uint8_t> readStandardInput(const char* whatItIs, size_t maxBytes);

std::string folderOf(const std::string& path);

}  // namespace spoolcraft::tools
