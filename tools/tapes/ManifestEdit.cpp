#include "tools/tapes/ManifestEdit.h"

#include "tapes/TapeManifest.h"
#include "tools/common/PrintableText.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }
bool isComment(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

// Where the comments that close the body and sit above the next header begin: a note about
// the next section, which stays where it is. Only after a line of another kind (so the
// section's own comment below its header goes with it), and from the first comment line (a
// blank line before it goes with the section).
size_t closingCommentsStart(std::string_view manifest, size_t bodyStart, size_t end) {
    size_t keepFrom = end;
    bool otherLineSeen = false;
    for (size_t line = bodyStart; line < end;) {
        const size_t lineFeed = manifest.find('\n', line);
        const size_t next = lineFeed == std::string_view::npos || lineFeed + 1 > end ? end : lineFeed + 1;
        const std::string_view text = manifest.substr(line, next - line);
        if (isComment(text)) {
            if (keepFrom == end && otherLineSeen) keepFrom = line;
        } else if (!isBlank(text)) {
            otherLineSeen = true;
            keepFrom = end;
        }
        line = next;
    }
    return keepFrom;
}

}  // namespace

std::string manifestCommentText(std::string_view text) {
    const std::string safe = printable(text);
    std::string out;
    for (size_t at = 0; at < safe.size();) {
        const size_t word = safe.find("tape ", at);
        if (word == std::string::npos) {
            out.append(safe, at);
            break;
        }
        out.append(safe, at, word - at);
        out += "tape\\x20";
        at = word + 5;
    }
    return out;
}

std::string withModelSection(std::string_view manifest, std::string_view modelKey, std::string_view section) {
    const ManifestSection found = findSection(manifest, modelKey);
    std::string result;
    if (!found.found) {
        result.assign(manifest);
        if (!result.empty() && result.back() != '\n') result.push_back('\n');
        result.append(section);
        return result;
    }
    if (found.headerAt != 0 && manifest[found.headerAt - 1] != '\n') {
        throw ToolError("tapes.txt holds 'tape " + std::string(modelKey) +
                        "' inside another line, before the section; the instrument would take it as the header. "
                        "Change that line first");
    }
    // The body runs to the next line that begins with "tape " or to the end.
    size_t end = manifest.size();
    if (found.bodyStart != std::string_view::npos) {
        for (size_t line = found.bodyStart; line < manifest.size();) {
            if (manifest.compare(line, 5, "tape ") == 0) {
                end = line;
                break;
            }
            const size_t lineFeed = manifest.find('\n', line);
            if (lineFeed == std::string_view::npos) break;
            line = lineFeed + 1;
        }
        // Comments at the end of the file close the last section and go with it.
        if (end < manifest.size()) end = closingCommentsStart(manifest, found.bodyStart, end);
    }
    result.assign(manifest.substr(0, found.headerAt));
    result.append(section);
    result.append(manifest.substr(end));
    return result;
}

}  // namespace spoolcraft::tools
