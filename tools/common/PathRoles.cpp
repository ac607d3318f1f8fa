/*
 * Reduces each path to an identity string and compares the strings pair by pair, throwing at the
 * first clash that no exemption covers. The strings for existing files, for other paths and for
 * the standard streams begin differently, so the kinds never match each other. Nothing is opened
 * or changed; only the file system's metadata is consulted.
 */
#include "tools/common/PathRoles.h"

#include <sys/stat.h>

#include <filesystem>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

std::string identityOf(const PathRole& role) {
    if (role.path == "-") return role.written ? "standard output" : "standard input";
    struct stat info {};
    // stat follows symbolic links, so a link and its target get the same identity.
    if (::stat(role.path.c_str(), &info) == 0) {
        return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(role.path, error);
    if (error) return "path " + role.path;
    // The folders that exist resolved, the rest as written: a/../b and ./b agree.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    // When resolving fails, the purely textual clean-up still removes "." and ".." parts.
    return "path " + (error ? absolute.lexically_normal() : resolved).string();
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool mayShare(const std::vector<PathRole>& roles, size_t i, size_t j) {
    // Either of the two may be the written role, so both directions are tried; the default of -1
    // equals no index.
    const bool allowed = roles[j].mayReplace == static_cast<int>(i) || roles[i].mayReplace == static_cast<int>(j);
    // Testing one path is enough, as the caller has already found both identities equal. A path
    // that does not exist fails the test, so it gets no exemption.
    return allowed && isRegularFile(roles[i].path);
}

}  // namespace

void refuseSharedPaths(const std::vector<PathRole>& roles) {
    std::vector<std::string> identities;
    // An unused role keeps an empty entry, so that identities and roles share their indexes.
    for (const PathRole& role : roles) identities.push_back(role.path.empty() ? std::string() : identityOf(role));
    for (size_t i = 0; i < roles.size(); ++i) {
        for (size_t j = i + 1; j < roles.size(); ++j) {
            if (identities[i].empty() || identities[i] != identities[j]) continue;
            // Two read roles on "-" are still refused, because standard input can be consumed only
            // once.
            if (!roles[i].written && !roles[j].written && roles[i].path != "-") continue;  // reading twice is harmless
            if (mayShare(roles, i, j)) continue;
            const std::string shown = roles[i].path == roles[j].path
                                          ? inQuotes(roles[i].path)
                                          : inQuotes(roles[i].path) + " and " + inQuotes(roles[j].path);
            throw UsageError(shown + " is given as " + roles[i].role + " and as " + roles[j].role +
                             ": one would overwrite or consume the other; give each its own file");
        }
    }
}

}  // namespace spoolcraft::tools
