/*
 * Plain text operations that never consult the file system, so "." and ".." stay as written.
 */
#include "tapes/PathText.h"

namespace spoolcraft {

std::string normalisePath(std::string_view path) {
    std::string result(path);
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string parentOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // "/lib" and "/" both give "/", so a climb must stop when the parent repeats.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string nameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    // Empty for "/a/", so normalise first.
    return std::string(path.substr(slash + 1));
}

}  // namespace spoolcraft
