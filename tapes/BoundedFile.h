// Whole files read into memory without trusting what the path names: a content folder comes
// from anywhere, and a FIFO, a device or an endless file in it must neither block the reader
// nor fill the memory. The file is opened without blocking, taken only when the descriptor
// is a regular file, and read only up to a bound that fits what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace spoolcraft {

// The bounds of the files the plug-in and the tools read. A manifest or a state: a few MB.
constexpr size_t kMaxTextFileBytes = size_t{8} << 20;
// A tape: three minutes at 48 kHz of the widest frame the WAV reader takes (16 channels of
// 32 bits), plus room for its header and other chunks. Its samples then stay far below the
// 32-bit count the voices hold.
constexpr size_t kMaxTapeFileBytes = size_t{180} * 48000 * 16 * 4 + (size_t{1} << 20);
// A MIDI file: some MB.
constexpr size_t kMaxMidiFileBytes = size_t{16} << 20;

enum class FileReadStatus {
    Ok,
    CannotOpen,  // open failed (errorNumber says why)
    NotRegular,  // a folder, a FIFO, a device or a socket
    TooLarge,    // larger than the bound, by its size or by what a read returned
    ReadError,   // a read failed (errorNumber says why)
};

struct FileRead {
    FileReadStatus status = FileReadStatus::Ok;
    int errorNumber = 0;    // errno of a failed open or read, else 0
    bool isFolder = false;  // a NotRegular that is a folder

    bool ok() const { return status == FileReadStatus::Ok; }
};

// The file's bytes, at most maxBytes of them; an empty file is a success with none. On any
// failure the result is empty. Never blocks on the path's kind, never reads past the bound
// plus one byte, never throws but for memory.
FileRead readBoundedFile(const std::string& path, size_t maxBytes, std::string& text);
FileRead readBoundedFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

// The same checks without the read: a descriptor open for reading (O_CLOEXEC) on a regular
// file of at most maxBytes, its size in fileSize; or -1 with the reason in result. The
// caller closes the descriptor. For readers that take a descriptor (libsndfile).
int openBoundedFile(const std::string& path, size_t maxBytes, FileRead& result, size_t& fileSize);

// Why a read failed, as a short phrase for a tool's message ("not a regular file",
// "larger than 8 MB", or the system's text for errorNumber).
std::string describeFileRead(const FileRead& read, size_t maxBytes);

}  // namespace spoolcraft
