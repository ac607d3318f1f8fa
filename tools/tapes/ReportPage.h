// The tape report as one self-contained HTML page: no scripts, no external files or fonts,
// the pictures as inline SVG. Per model a grid of its keys coloured by what they do, then per
// key its facts, pitch, findings in words, loop seam and level over time.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "tools/tapes/ContentCheck.h"

namespace spoolcraft::tools {

struct KeyPictures {
    std::string seamSvg;  // empty for a tape that plays once
    std::string levelSvg;
};

// (model index, key) of every key that plays.
using ReportPictures = std::map<std::pair<int, int>, KeyPictures>;

// What the grid shows for a key: silent, else warning when it has a finding, else whether
// it loops.
enum class KeyLook { Loops, Once, Warning, Silent };
KeyLook keyLookOf(const KeyReport& key);

// versionLine: which tool wrote the page, shown at its foot.
std::string reportPage(const CheckReport& report, const ReportPictures& pictures, std::string_view versionLine);

}  // namespace spoolcraft::tools
