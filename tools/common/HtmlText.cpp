/*
 * Builds the escaped copy in one pass: an index walks the text, ASCII bytes go through a switch,
 * and bytes from 0x80 up are first tried as the start of a UTF-8 sequence. The decoder's result
 * sets how far the index moves, a whole sequence when it is well formed and a single byte when it
 * is not, so one bad byte never swallows the text after it.
 */
#include "tools/common/HtmlText.h"

#include <cstdint>

namespace spoolcraft::tools {

namespace {

void appendByteEscape(std::string& out, uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes, no overlong forms, no
// surrogates, at most U+10FFFF); 0 when there is none. text[i] is 0x80 or above.
size_t utf8SequenceAt(std::string_view text, size_t i, uint32_t& codePoint) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    // 0xC0 and 0xC1 could only begin overlong forms and 0x80 to 0xBF are continuation bytes, so
    // two-byte leads start at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the continuation bytes; a sequence cut short by the
    // end of the text counts as malformed.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (byte(k) & 0x3Fu);
    }
    const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // The lead byte alone does not settle these: E0 80 80 decodes to 0 (overlong), ED A0 80 to
    // 0xD800 (a surrogate), F4 90 80 80 to 0x110000.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            uint32_t codePoint = 0;
            const size_t length = utf8SequenceAt(text, i, codePoint);
            if (length == 0) {
                appendByteEscape(out, c);
                ++i;
            } else if (codePoint <= 0x9F) {  // a C1 control, written as its two bytes
                // U+0080 to U+009F are always two bytes long, so text[i + 1] exists here; U+009B
                // becomes \xC2\x9B.
                appendByteEscape(out, c);
                appendByteEscape(out, static_cast<uint8_t>(text[i + 1]));
                i += length;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    appendByteEscape(out, c);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out;
}

}  // namespace spoolcraft::tools
