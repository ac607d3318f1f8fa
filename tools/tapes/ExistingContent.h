// What a content folder already holds, told before anything would overwrite it: a user's
// own recordings and manifest are not replaced without being asked.
#pragma once

#include <string>

namespace spoolcraft::tools {

// Empty when <folder>/Content does not exist or is empty; otherwise a short account of
// what is there, e.g. "tapes.txt and 172 files below Tapes/".
std::string describeExistingContent(const std::string& folder);

}  // namespace spoolcraft::tools
