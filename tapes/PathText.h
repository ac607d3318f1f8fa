// Paths as plain byte strings with '/' as separator. A path written with backslashes (as a
// Windows-minded installer might set it) is turned into the same path with slashes.
#pragma once

#include <string>
#include <string_view>

namespace spoolcraft {

// Backslashes become '/', then trailing '/' are dropped; a lone "/" stays.
std::string normalisePath(std::string_view path);

// The text before the last '/'; "/" when the only '/' is the first character; empty when
// there is no '/'.
std::string parentOf(std::string_view path);

// The text after the last '/'; all of the path when it holds no '/'.
std::string nameOf(std::string_view path);

}  // namespace spoolcraft
