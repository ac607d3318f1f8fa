// What the rendered keys of a sampled source say about the source: keys it left silent, no
// pitch anywhere, or the same sound whatever the key (a source that ignores the note).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace spoolcraft::tools {

// renders: key to mono samples at 44.1 kHz as the source gave them (before any gain).
std::vector<std::string> sourceWarnings(const std::map<int, std::vector<float>>& renders);

}  // namespace spoolcraft::tools
