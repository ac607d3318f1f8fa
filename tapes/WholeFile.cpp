#include "tapes/WholeFile.h"

#include <cstdio>

namespace spoolcraft {

namespace {

constexpr size_t kReadChunkBytes = 16384;

// The one reader behind both: appends chunk by chunk, so the size need not be known first.
template <class Bytes>
bool readWholeFile(const std::string& path, Bytes& bytes) {
    using Byte = typename Bytes::value_type;
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    Byte buffer[kReadChunkBytes];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) bytes.clear();
    return !failed;
}

}  // namespace

bool readTextFile(const std::string& path, std::string& text) { return readWholeFile(path, text); }

bool readBinaryFile(const std::string& path, std::vector<uint8_t>& bytes) { return readWholeFile(path, bytes); }

}  // namespace spoolcraft
