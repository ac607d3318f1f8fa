/*
 * Sums up what lies in <folder>/Content as one phrase: a plain file by its name, a folder by how
 * many non-folder entries it holds at any depth.
 */
#include "tools/tapes/ExistingContent.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace spoolcraft::tools {

std::string describeExistingContent(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(folder) / "Content";
    std::error_code error;
    if (!fs::is_directory(content, error)) return {};

    std::vector<std::string> parts;
    for (const auto& entry : fs::directory_iterator(content, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory(error)) {
            parts.push_back(name);
            continue;
        }
        long long files = 0;
        for (const auto& inner : fs::recursive_directory_iterator(entry.path(), error)) {
            if (!inner.is_directory(error)) ++files;
        }
        parts.push_back(std::to_string(files) + (files == 1 ? " file" : " files") + " below " + name + "/");
    }
    // Directory iteration has no defined order; sorting keeps the phrase the same from run to run.
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Two parts join as "a and b", three as "a, b and c".
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

}  // namespace spoolcraft::tools
