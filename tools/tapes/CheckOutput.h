// The checker's report for people (a table per model, then the findings) and for scripts
// (one JSON document).
#pragma once

#include <string>

#include "tools/tapes/ContentCheck.h"

namespace spoolcraft::tools {

std::string checkTable(const CheckReport& report);
std::string checkJson(const CheckReport& report);

}  // namespace spoolcraft::tools
