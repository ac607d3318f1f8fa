// Text from outside (file and folder names, plug-in strings) made safe to print: a name
// holding ESC [2J must not clear the user's terminal, nor a line feed start a new line.
#pragma once

#include <string>
#include <string_view>

namespace spoolcraft::tools {

// Control bytes (0x00..0x1F and 0x7F) as \xNN; every other byte as it is, so UTF-8 names
// (and Windows-minded paths with backslashes) stay readable.
// Inline, as the tools without the common library (the probe) quote names too.
inline std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace spoolcraft::tools
