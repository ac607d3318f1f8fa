#include "tools/tapes/ManifestEdit.h"

#include "tapes/TapeManifest.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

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
    }
    result.assign(manifest.substr(0, found.headerAt));
    result.append(section);
    result.append(manifest.substr(end));
    return result;
}

}  // namespace spoolcraft::tools
