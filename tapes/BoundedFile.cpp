/*
 * Both readers share one path: openBoundedFile checks the opened descriptor rather than the name,
 * so the file that was checked is the file that is read. The read loop then applies the bound
 * again to the bytes that arrive, because the size from fstat is only a hint. Failures come back
 * as a FileRead with the buffer released, while exceptions from growing the buffer pass through
 * after the descriptor is closed.
 */
#include "tapes/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace spoolcraft {

namespace {

// Reads up to one byte more than the bound, so that a file longer than its size said (one
// that grows, or a /proc file of size 0) is seen to pass the bound without being read whole.
template <class Bytes>
FileRead readInto(int descriptor, size_t fileSize, size_t maxBytes, Bytes& bytes) {
    constexpr size_t kFirstRead = 16384;
    // The extra byte lets a file that fits reach its end without growing the buffer: a size of 100
    // with a bound of 1000 gives 1001 bytes.
    bytes.resize(std::min(std::max(fileSize, kFirstRead), maxBytes) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes) return {FileReadStatus::TooLarge, 0, false};
            // Here got is at most maxBytes, so the buffer gains at least one byte. A zero-length
            // read would return 0 and pass for the end of the file.
            bytes.resize(std::min(maxBytes + 1, got * 2));
        }
        const ssize_t count = ::read(descriptor, bytes.data() + got, bytes.size() - got);
        // A signal cut the call short before any byte arrived, so it is repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {FileReadStatus::ReadError, errno, false};
        if (count == 0) break;
        got += static_cast<size_t>(count);
    }
    if (got > maxBytes) return {FileReadStatus::TooLarge, 0, false};
    bytes.resize(got);
    return {};
}

template <class Bytes>
FileRead readFile(const std::string& path, size_t maxBytes, Bytes& bytes) {
    bytes.clear();
    FileRead result;
    size_t fileSize = 0;
    const int descriptor = openBoundedFile(path, maxBytes, result, fileSize);
    if (descriptor < 0) return result;
    try {
        result = readInto(descriptor, fileSize, maxBytes, bytes);
    } catch (...) {
        ::close(descriptor);
        // Assigning a new object gives the memory back; clear() could keep the capacity.
        bytes = Bytes();
        throw;
    }
    ::close(descriptor);
    if (!result.ok()) bytes = Bytes();
    return result;
}

}  // namespace

int openBoundedFile(const std::string& path, size_t maxBytes, FileRead& result, size_t& fileSize) {
    fileSize = 0;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. Reads of a
    // regular file ignore it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        result = {FileReadStatus::CannotOpen, errno, false};
        return -1;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        // errno is stored before the close below, which may overwrite it.
        result = {FileReadStatus::ReadError, errno, false};
    } else if (!S_ISREG(info.st_mode)) {
        result = {FileReadStatus::NotRegular, 0, S_ISDIR(info.st_mode)};
    } else if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes) {
        result = {FileReadStatus::TooLarge, 0, false};
    } else {
        result = {};
        fileSize = static_cast<size_t>(info.st_size);
        return descriptor;
    }
    ::close(descriptor);
    return -1;
}

FileRead readBoundedFile(const std::string& path, size_t maxBytes, std::string& text) {
    return readFile(path, maxBytes, text);
}

FileRead readBoundedFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    return readFile(path, maxBytes, bytes);
}

std::string describeFileRead(const FileRead& read, size_t maxBytes) {
    switch (read.status) {
        case FileReadStatus::Ok: return "read";
        case FileReadStatus::NotRegular: return read.isFolder ? "it is a folder" : "not a regular file";
        case FileReadStatus::TooLarge: {
            // Whole megabytes, rounded down: kMaxTapeFileBytes, 554008576 bytes, reads as 528 MB.
            const size_t megabytes = maxBytes >> 20;
            return "larger than " + std::to_string(megabytes) + " MB";
        }
        case FileReadStatus::CannotOpen:
        case FileReadStatus::ReadError: break;
    }
    // Only the two statuses that carry an errno get here.
    return std::strerror(read.errorNumber);
}

}  // namespace spoolcraft
