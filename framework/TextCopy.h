// The one rule by which text answers reach the host's buffers.
#pragma once

#include <cstddef>
#include <string>

namespace mpc {

// Copies up to maxChars characters of source (stopping at its NUL) and writes a NUL after
// them, so dest must hold maxChars + 1 bytes. A null source writes the NUL alone.
inline void copyText(char* dest, const char* source, size_t maxChars) {
    size_t n = 0;
    if (source) {
        while (n < maxChars && source[n] != '\0') {
            dest[n] = source[n];
            ++n;
        }
    }
    dest[n] = '\0';
}

inline void copyText(char* dest, const std::string& source, size_t maxChars) {
    copyText(dest, source.c_str(), maxChars);
}

}  // namespace mpc
