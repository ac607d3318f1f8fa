/*
 * Both readers delegate to readBoundedFile, differing only in size bound and container.
 */
#include "tapes/WholeFile.h"

namespace spoolcraft {

// ok() reduces the result to success or failure, dropping the cause.
bool readTextFile(const std::string& path, std::string& text) {
    return readBoundedFile(path, kMaxTextFileBytes, text).ok();
}

bool readBinaryFile(const std::string& path, std::vector<uint8_t>& bytes) {
    return readBoundedFile(path, kMaxTapeFileBytes, bytes).ok();
}

}  // namespace spoolcraft
